// Where the samples of a module live: extended memory through the XMS driver, expanded memory
// through the EMS driver, or the conventional heap; decided once per load, before any sample
// data is read. Preference: XMS, then EMS, then conventional memory; inside Windows XMS is
// never used and EMS only when conventional memory is too small.
#pragma once

#include <cstdint>
#include <string>

namespace player {

// The extended-memory block that holds all samples when XMS storage is chosen.
struct XmsSampleBlock {
    bool allocated = false;
    uint16_t handle = 0;
    uint32_t address = 0;     // linear
    uint32_t kilobytes = 0;
};
XmsSampleBlock& xmsSampleBlock();

// (total sample bytes SHR 10) + sample count: 1 KB more per sample than the sample bytes, and
// never less than the samples with their guard areas take.
uint32_t neededKilobytes(uint32_t totalSampleBytes, uint32_t sampleCount);

// Chooses the sample storage of the current Module; error 99 and the load message when no
// memory can take the samples.
void placeSamples();

// Unlocks and frees the XMS block, if one is held. Harmless a second time.
void releaseXmsSampleBlock();

}  // namespace player
