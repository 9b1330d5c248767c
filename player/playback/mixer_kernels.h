// The per-voice block routines of the mixer: 16 frames of one voice, written out without a
// loop counter at run time, one instance per channel layout, form and store/add. Each
// returns how many source bytes the block moved past and leaves the fraction, ramps and
// last values in the Channel. The same routines mix the part of a block that a tick cuts
// (fewer frames, counted at run time).
#pragma once

#include "player/playback/channel.h"

#include <cstdint>
#include <type_traits>

namespace playback::kernels {

inline constexpr int kFrames = 16;

// A whole block's frame count, known when the routine is compiled; a block's part passes an
// int.
using WholeBlock = std::integral_constant<int, kFrames>;

// Runs `frame(i)` for the frames of a block, written out 16 times for a whole block.
template <class Frames, class Frame>
inline void eachFrame(Frames frames, Frame&& frame) {
    if constexpr (std::is_same_v<Frames, WholeBlock>) {
#pragma GCC unroll 16
        for (int i = 0; i < kFrames; ++i) frame(i);
    } else {
        for (int i = 0; i < int(frames); ++i) frame(i);
    }
}

template <bool Store>
inline void put(int32_t* acc, int i, int32_t v) {
    if constexpr (Store) acc[i] = v;
    else acc[i] += v;
}

// A plain voice: one table lookup per side and frame.
template <bool Stereo, bool Surround, bool Store, class Frames = WholeBlock>
uint32_t plainBlock(Channel& c, const int8_t* data, const int16_t* table, int32_t* acc, Frames frames = {}) {
    // Source position as 32.32 fixed point: the fraction's carry moves the byte position.
    const uint64_t step = (uint64_t(c.step & 0xFFFF) << 32) | (c.step & 0xFFFF0000u);
    uint64_t position = c.fraction;
    const int16_t* mix = table + 256 * c.mixVolume;
    const int16_t* left = table + 256 * c.leftVolume;
    const int16_t* right = table + 256 * c.rightVolume;
    eachFrame(frames, [&](int i) {
        uint8_t b = uint8_t(data[position >> 32]);
        position += step;
        if constexpr (!Stereo) {
            put<Store>(acc, i, mix[b]);
        } else if constexpr (Surround) {
            int32_t u = mix[b];
            put<Store>(acc, 2 * i, -u);
            put<Store>(acc, 2 * i + 1, u);
        } else {
            put<Store>(acc, 2 * i, left[b]);
            put<Store>(acc, 2 * i + 1, right[b]);
        }
    });
    c.fraction = uint32_t(position);
    return uint32_t(position >> 32);
}

inline int32_t rampStep(int32_t n, int32_t last, uint32_t factor) {
    return int32_t(uint32_t(n - last) * factor) >> 12;
}

// An interpolating voice (step below 1): the output follows a ramp from the previous
// source point's value towards the current one, restarted at every new source point.
template <bool Stereo, bool Surround, bool Store, class Frames = WholeBlock>
uint32_t interpolatingBlock(Channel& c, const int8_t* data, const int16_t* table, int32_t* acc, Frames frames = {}) {
    constexpr bool TwoSides = Stereo && !Surround;
    const uint32_t part = c.step & 0xFFFF0000u;
    const uint32_t factor = c.interpolationFactor;
    uint32_t fraction = c.fraction;
    uint32_t at = 0;
    const int16_t* left = table + 256 * (TwoSides ? c.leftVolume : c.mixVolume);
    const int16_t* right = table + 256 * c.rightVolume;
    int32_t leftRamp = c.leftRamp, leftStep = c.leftRampStep, lastLeft = c.lastLeft;
    int32_t rightRamp = c.rightRamp, rightStep = c.rightRampStep, lastRight = c.lastRight;
    eachFrame(frames, [&](int i) {
        if constexpr (!Stereo) {
            put<Store>(acc, i, leftRamp);
        } else if constexpr (Surround) {
            put<Store>(acc, 2 * i, -leftRamp);
            put<Store>(acc, 2 * i + 1, leftRamp);
        } else {
            put<Store>(acc, 2 * i, leftRamp);
            put<Store>(acc, 2 * i + 1, rightRamp);
        }
        leftRamp += leftStep;
        if constexpr (TwoSides) rightRamp += rightStep;
        uint32_t next = fraction + part;
        if (next < fraction) {
            ++at;
            uint8_t b = uint8_t(data[at]);
            int32_t n = left[b];
            leftRamp = lastLeft;
            leftStep = rampStep(n, lastLeft, factor);
            lastLeft = n;
            if constexpr (TwoSides) {
                n = right[b];
                rightRamp = lastRight;
                rightStep = rampStep(n, lastRight, factor);
                lastRight = n;
            }
        }
        fraction = next;
    });
    c.fraction = fraction;
    c.leftRamp = leftRamp;
    c.leftRampStep = leftStep;
    c.lastLeft = lastLeft;
    if constexpr (TwoSides) {
        c.rightRamp = rightRamp;
        c.rightRampStep = rightStep;
        c.lastRight = lastRight;
    }
    return at;
}

// The value between two table values u0 and u1 at `fraction` (16 bits) of the way from u0:
// the fraction taken to 15 bits, so that the product fits 32 bits for any two values.
inline int32_t between(int32_t u0, int32_t u1, uint32_t fraction) {
    return u0 + (((u1 - u0) * int32_t(fraction >> 1)) >> 15);
}

// A voice interpolated linearly, at any step: each frame lies on the line between the table
// values of the source byte under its position and the byte after it.
template <bool Stereo, bool Surround, bool Store, class Frames = WholeBlock>
uint32_t linearBlock(Channel& c, const int8_t* data, const int16_t* table, int32_t* acc, Frames frames = {}) {
    constexpr bool TwoSides = Stereo && !Surround;
    const uint64_t step = (uint64_t(c.step & 0xFFFF) << 32) | (c.step & 0xFFFF0000u);
    uint64_t position = c.fraction;
    const int16_t* left = table + 256 * (TwoSides ? c.leftVolume : c.mixVolume);
    const int16_t* right = table + 256 * c.rightVolume;
    eachFrame(frames, [&](int i) {
        const uint32_t at = uint32_t(position >> 32);
        const uint32_t fraction = uint32_t(position) >> 16;
        const uint8_t b0 = uint8_t(data[at]), b1 = uint8_t(data[at + 1]);
        const int32_t u = between(left[b0], left[b1], fraction);
        position += step;
        if constexpr (!Stereo) {
            put<Store>(acc, i, u);
        } else if constexpr (Surround) {
            put<Store>(acc, 2 * i, -u);
            put<Store>(acc, 2 * i + 1, u);
        } else {
            put<Store>(acc, 2 * i, u);
            put<Store>(acc, 2 * i + 1, between(right[b0], right[b1], fraction));
        }
    });
    c.fraction = uint32_t(position);
    return uint32_t(position >> 32);
}

// The source bytes a block (or `frames` of it) moves past and the fraction after it, without
// reading data.
inline uint32_t skipBlock(Channel& c, int frames = kFrames) {
    uint64_t sum = uint64_t(c.fraction) + uint64_t(c.step & 0xFFFF0000u) * uint32_t(frames);
    c.fraction = uint32_t(sum);
    return (c.step & 0xFFFF) * uint32_t(frames) + uint32_t(sum >> 32);
}

// Bytes a block may read from its first byte on.
inline uint32_t blockSpan(const Channel& c) { return (c.step & 0xFFFF) * kFrames + kFrames + 2; }

}  // namespace playback::kernels
