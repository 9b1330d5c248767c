// The plain forms of the mixer (no interpolation) and the linearly interpolated ones for a
// run of frames of one voice, in AVX-512. In a run of blocks that no end test acts in, a
// voice steps on without a break: frame j plays the byte (fraction + j x step) >> 16 from the
// run's first byte, step and fraction in 16.16 (interpolated, that byte and the next one at
// the position's fraction). So 32 frames at a time take their bytes from a 128-byte window by
// one byte permutation (a step below 4 bytes keeps 32 frames and the bytes after them inside
// it), and their table values from the voice's 256-entry rows held in registers, by word
// permutations. The results are those of the block routines, to the bit.
#pragma once

#include <cstdint>

namespace playback::vectors {

enum class PlainLayout : uint8_t { TwoSides, Surround, Mono };

// True for the steps (integer part in the low, fraction in the high 16 bits) the run takes.
constexpr bool plainRunTakes(uint32_t step) { return (step & 0xFFFF) < 4; }
// The step as 16.16 fixed point.
constexpr uint32_t fixedStep(uint32_t step) { return (step << 16) | (step >> 16); }

// Bytes a run of `frames` frames reads from its first byte on (its windows included).
uint32_t plainRunBytes(uint32_t fixedStep, uint32_t fraction, uint32_t frames);

// Adds the `frames` frames (any count from 1 on) of a plain voice (or, when `linear`, a linearly
// interpolated one) from `bytes` (its byte at the run's start, with plainRunBytes readable)
// through the volume table rows `left` and `right` (Mono and Surround: `left`, the mix
// volume's row): two-sided frames to `l` and `r` (stored there instead when `store`),
// surround ones as -u to `l` and u to `r`, mono ones to `l`, one value a frame.
void mixPlainRun(const uint8_t* bytes, uint32_t fixedStep, uint32_t fraction, int frames, const int16_t* left,
                 const int16_t* right, PlainLayout layout, bool linear, int32_t* l, int32_t* r, bool store);

}  // namespace playback::vectors
