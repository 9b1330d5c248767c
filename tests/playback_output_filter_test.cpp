// The output filter fitted to the trackers' tone: its taps as an impulse response (two frames
// late), a gain of 1 at 0 Hz, each side filtered on its own, and a half filtered in two calls
// the same as in one, the history carrying the inputs over.
#include "player/playback/output_filter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using playback::FittedFilterHistory;

TEST(FittedFilter, ImpulseConstantAndSidesApart) {
    // Stereo: an impulse of 25600 on the left, a constant 1000 on the right.
    std::vector<int16_t> v(20, 0);
    v[0] = 25600;
    for (size_t i = 1; i < v.size(); i += 2) v[i] = 1000;
    FittedFilterHistory h;
    playback::fittedFilter(v.data(), int(v.size()), true, h);
    const int want[] = {-300, 3500, 19200, 3500, -300, 0, 0};
    for (int k = 0; k < 7; ++k) EXPECT_EQ(v[size_t(2 * k)], want[k]) << k;
    // The right side starts from silence, then holds 1000.
    EXPECT_EQ(v[1], (-3 * 1000 + 128) >> 8);
    for (size_t i = 9; i < v.size(); i += 2) EXPECT_EQ(v[i], 1000) << i;
}

TEST(FittedFilter, TwoCallsAsOne) {
    std::vector<int16_t> whole(64);
    for (size_t i = 0; i < whole.size(); ++i) whole[i] = int16_t((i * 7919) % 65536 - 32768);
    std::vector<int16_t> split = whole;
    FittedFilterHistory a, b;
    playback::fittedFilter(whole.data(), 64, false, a);
    playback::fittedFilter(split.data(), 24, false, b);
    playback::fittedFilter(split.data() + 24, 40, false, b);
    EXPECT_EQ(split, whole);
}

}  // namespace
