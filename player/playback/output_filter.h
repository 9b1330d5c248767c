// The output filter fitted to the trackers' tone: a five-tap low-pass
// y(n) = (-3 x(n-4) + 35 x(n-3) + 192 x(n-2) + 35 x(n-1) - 3 x(n)) / 256, fitted on the corpus
// so that each octave from 100 Hz to 16 kHz holds the share of the power it holds in
// openmpt123's interpolated output when the voices are interpolated by the ramps, which only
// take the voices that step below one point a frame (with linear interpolation at every step
// the output has that tone without a filter). Its gain at 0 Hz is 1; it delays by two frames.
// The averaging smoothing of the show is the mixer's (smoothHalf).
#pragma once

#include <array>
#include <cstdint>

namespace playback {

inline constexpr std::array<int32_t, 5> kFittedFilterTaps = {-3, 35, 192, 35, -3};  // in 1/256
static_assert(kFittedFilterTaps[0] + kFittedFilterTaps[1] + kFittedFilterTaps[2] + kFittedFilterTaps[3] +
                  kFittedFilterTaps[4] ==
              256);

// The four input values before the half, per side, oldest first (the ring holds filtered values).
struct FittedFilterHistory {
    int16_t inputs[2][4] = {};
};

// Filters `values` 16-bit values in place (interleaved left and right when stereo).
void fittedFilter(int16_t* values, int count, bool stereo, FittedFilterHistory& history);

}  // namespace playback
