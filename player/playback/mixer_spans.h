// A voice's blocks of a span (blocks with no tick between them), one block after another
// with the block end after each: through the block routines, or, for an interpolating voice
// on a processor with AVX2, its source points first and then all its frames at once.
#pragma once

#include "platform/memory.h"
#include "player/playback/channel.h"
#include "player/playback/mixer.h"

#include <cstdint>

namespace playback {

struct SpanTarget {
    platform::Memory& memory;
    const int16_t* table;  // the volume table
    bool stereo;
    SampleAddressing addressing;  // Linear or Segment (EMS voices are mixed block by block)
};

MixForm formOf(const Channel& c, bool stereo);
// The voice's bytes from its position on, or null when the bytes a block may read are not
// all memory.
const int8_t* blockData(platform::Memory& memory, const Channel& c, SampleAddressing addressing);
// The test after a voice's block: a looped voice past its end wraps, another one stops.
void endOfBlock(Channel& c, SampleAddressing addressing, const SampleLoop& loop);

// Adds `blocks` blocks of the voice to `acc` (32 or 16 values a block). The first channel
// goes on in the plain form after its voice ends; the others stop there.
void mixVoiceSpan(const SpanTarget& target, Channel& c, bool first, const SampleLoop& loop, int blocks, int32_t* acc);

}  // namespace playback
