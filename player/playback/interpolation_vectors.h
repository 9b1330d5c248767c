// The interpolating forms of the mixer for a whole span of one voice, in AVX2 and AVX-512,
// and the stereo sides a span's voices are mixed into. The ramp of a voice is piecewise
// linear: from the k-th source point the mixer reaches on, the frames run
// value(k - 1) + t x step(k), t counting the frames since that point, with
// step(k) = ((value(k) - value(k - 1)) x factor) >> 12. So once the table values of the
// span's points are known, every frame follows from its position alone: its point k and t
// come from the 16.16 position (the step's fraction has 16 bits), and its values from the
// points by permutation, eight frames at a time (sixteen in AVX-512). The results are those
// of the block routines, to the bit.
#pragma once

#include "player/playback/channel.h"
#include "player/playback/vector_level.h"

#include <cstdint>

namespace playback::vectors {

// Points of one span: [0] the ramp at its start, [1] the last value, [k + 1] the table value
// of the k-th point reached. Room for 64 blocks of 16 frames (a span's blocks and part are
// at most that) and the values written and read past the last point.
inline constexpr int kMaxPoints = 64 * 16 + 64;
struct RampPoints {
    alignas(64) int32_t left[kMaxPoints];
    alignas(64) int32_t right[kMaxPoints];
    uint32_t count = 0;  // points reached
};

enum class RampLayout : uint8_t { TwoSides, Surround, Mono };

// fraction / part for a 16-bit fraction and a step fraction part of 1 .. 65535, as the
// vectors compute it: multiplied by a reciprocal rounded up by 2^-20 of it, in single
// precision. The excess moves every exact quotient up to its integer and is too small to
// reach the next one (exact for every pair of operands).
float reciprocalOf(uint32_t part);
uint32_t framesSince(uint32_t fraction, uint32_t part);

// The table values of `count` source points from `bytes` on, through the volume table rows
// `left` and (when `twoSides`) `right`, into `l` and `r`: 32 at a time in AVX-512 (only at
// vector level Avx512), so up to 31 more are written; no more than `count` bytes are read.
void pointValues(const uint8_t* bytes, uint32_t count, const int16_t* left, const int16_t* right, int32_t* l,
                 int32_t* r, bool twoSides);

// Adds `frames` frames (any count from 1 on: blocks, and perhaps the part of a block after
// them) of an interpolating voice (step fraction not 0) from its points (AVX2: only at
// vector level Avx2 or above), and leaves fraction, ramps, ramp steps and last values in the
// Channel as the block routines would. Mono frames are added to `acc`; stereo ones to `left` and `right`
// (one value a frame; stored there instead when `store`), which addSides later adds to (or
// stores as) interleaved accumulators.
void expandRamps(Channel& c, const RampPoints& points, RampLayout layout, int frames, int32_t* acc, int32_t* left,
                 int32_t* right, bool store, Level level);
void addSides(const int32_t* left, const int32_t* right, int frames, int32_t* acc, bool store);
// The frames of the sides (plus the interleaved accumulators `acc` unless null), clipped to
// signed 16 bits and interleaved into `destination`, in AVX-512 (only at vector level
// Avx512). `frames`: a multiple of 16.
void clipSides(const int32_t* left, const int32_t* right, const int32_t* acc, int frames, int16_t* destination);

}  // namespace playback::vectors
