// Double-buffered output: the card plays one ring buffer endlessly through auto-initialising
// DMA and interrupts after each half; the handler refills the half just played, running
// the song clock between the mixed blocks.
#pragma once

#include "platform/machine/types.h"

#include "player/playback/output_filter.h"

#include <atomic>
#include <cstdint>

namespace playback {

inline constexpr uint32_t kStagingBytes = 4096;

struct OutputState {
    bool sixteenBit = false;         // the card takes 16-bit output
    uint16_t bufferSize = 0;         // 0 until the buffers are set up
    uint16_t halfSize = 0;
    platform::FarPtr buffer;         // the DMA ring buffer
    platform::FarPtr staging;        // 8-bit cards: the 16-bit values of the current half
    uint8_t* bufferHost = nullptr;
    int16_t* stagingHost = nullptr;
    uint8_t currentHalf = 0;         // 1: the first half is to be filled
    uint32_t fillPosition = 0;       // bytes into the buffer (16-bit) or the staging buffer
    uint32_t fillEnd = 0;
    std::atomic<bool> mixingArmed{false};
    uint64_t interrupts = 0;         // sound interrupts served since the start
    uint64_t framesMixed = 0;        // output frames mixed since the start (not a held player's silence)
    // Frames mixed ahead: what passed the last half's end of its last block and part, for the
    // next half.
    int16_t ahead[2 * 2 * 16] = {};  // kAheadValues
    uint32_t aheadFrames = 0;
    uint64_t residuesCarriedAt = 0;  // framesMixed when the voices' step residues were carried last
    FittedFilterHistory filterHistory;  // the fitted filter's last inputs
};

// Frames the card plays after a start before the first mixed frame: the cleared buffer's
// first half, then its second (the first interrupt only arms the mixing), then the first
// half again while the second is mixed.
uint32_t leadInFrames();

// Chooses the card width, allocates the buffers and programs the DMA channel; error 16
// when no buffer position avoids a DMA page crossing.
void setUpOutputBuffers();
// Silence in the whole buffer, current half 0, mixing disarmed.
void clearOutputBuffer();
// The sound card's interrupt handler.
void soundInterrupt(platform::Regs& regs);
// True while the sound interrupt handler runs (on this thread).
bool inSoundInterrupt();

// Forgets the buffers (the heap they lived in has been released with the Module).
void releaseOutputBuffers();
// Fills the half selected by the current half (only the interrupt calls it).
void mixHalf();

}  // namespace playback
