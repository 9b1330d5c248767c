// A voice's blocks of a span (blocks with no tick between them), one block after another
// with the block end after each: through the block routines; or, for an interpolating voice
// on a processor with AVX2, its source points first and then all its frames at once; or, for
// a plain or linearly interpolated voice with AVX-512, in runs of blocks up to its end test,
// each run's frames at once.
#pragma once

#include "platform/machine/memory.h"
#include "player/playback/channel.h"
#include "player/playback/interpolation_vectors.h"
#include "player/playback/mixer.h"
#include "player/playback/mixer_kernels.h"

#include <cstdint>

namespace playback {

struct SpanTarget {
    platform::Memory& memory;
    const int16_t* table;  // the rows the voices' volumes index (MixerState::rows)
    bool stereo;
    SampleAddressing addressing;  // Linear or Segment (EMS voices are mixed block by block)
    InterpolationForm interpolation;
    vectors::Level level;         // the fast paths allowed
    int blocks;                   // in the span
    int32_t* acc;                 // 32 or 16 values a block
    // Stereo interpolating voices put their frames here instead, one value a frame, for
    // vectors::addSides to add to the accumulators. Each of the two is cleared (or, for the
    // sides, stored into) by the first voice that needs it.
    int32_t* left;
    int32_t* right;
    bool accCleared = false;
    bool sidesUsed = false;
    vectors::RampPoints& points;  // room for one voice's points
    // The frames (0 .. 15) of the part after the blocks that a voice's last vector run (plain,
    // linear or ramped) may mix too, to the accumulators after the blocks or (stereo) to the
    // sides after the blocks' frames, which the first voice there clears or stores
    // (`tailSidesUsed`). `partMixed`: the voice just mixed took its part so.
    int tail = 0;
    bool tailSidesUsed = false;
    bool partMixed = false;
};

// The voice's bytes from its position on, or null when the bytes a block may read are not
// all memory.
inline const int8_t* blockData(platform::Memory& memory, const Channel& c, SampleAddressing addressing) {
    uint32_t at = addressing == SampleAddressing::Linear ? c.position
                                                         : (uint32_t(c.dataSegment) << 4) + (c.position & 0xFFFF);
    return reinterpret_cast<const int8_t*>(memory.flat(at, kernels::blockSpan(c)));
}

// The test after a voice's block: a looped voice past its end wraps, another one stops.
inline void endOfBlock(Channel& c, SampleAddressing addressing, const SampleLoop& loop) {
    if (c.position < c.end) return;
    if (c.queuedSample != kNone || (loop.sample != kNone && loop.sample != c.playingSample)) [[unlikely]]
        return endOfSwappedVoice(c, addressing);
    if (c.looped && loop.loopLength != 0) {
        if (addressing == SampleAddressing::Linear) {
            // A block goes past the loop end by less than a loop length unless the loop is
            // short: the remainder then needs no division.
            const uint32_t past = c.position - loop.loopStartAddress;
            const uint32_t once = past - loop.loopLength;
            c.position = loop.loopStartAddress + (once < loop.loopLength ? once : past % loop.loopLength);
        } else {
            uint16_t start = uint16_t(loop.loopStartAddress);
            uint16_t length = uint16_t(loop.loopLength);
            c.position = length == 0 ? c.end : uint32_t(start + uint16_t(c.position - start) % length);
        }
        return;
    }
    c.position = c.end;
    c.active = false;
}

// Adds the voice's first `blocks` blocks of the span, and its part of `target.tail` frames
// when its last run can take it (then `target.partMixed`). The first channel goes on in the
// plain form after its voice ends; the others stop there.
void mixVoiceSpan(SpanTarget& target, Channel& c, bool first, const SampleLoop& loop, int blocks);

}  // namespace playback
