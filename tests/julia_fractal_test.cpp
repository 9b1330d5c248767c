// The Julia fractal: escape counts at known points, the image's layout and symmetry, the
// colour cycle and the curtain's timing.
#include "display/tick_timer.h"
#include "scene_probe.h"
#include "scenes/julia_fractal.h"
#include "scenes/scenes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace fractal = scenes::julia_fractal;

TEST(JuliaFractal, EscapeCountsAtKnownPoints) {
    const long double bound = fractal::escapeBound();
    EXPECT_NEAR(double(bound), 2.8675197213, 1e-9);
    struct Case {
        long double x, y;
        int count;
    };
    const Case cases[] = {
        {1.5L, 1.0L, 1},    // outside the bound from the start
        {-0.5L, 1.0L, 2},   // the first grid point: one step to (1.9, 2.2)
        {0.5L, 0.9L, 3},
        {1.0L, 0.5L, 4},
        {0.5L, 0.0L, 8},
        {0.5L, 0.5L, 13},
        {0.0L, 0.0L, 255},  // a fixed point never escapes
    };
    for (const Case& c : cases)
        EXPECT_EQ(fractal::escapeCount(c.x, c.y, bound), c.count) << double(c.x) << " " << double(c.y);
}

TEST(JuliaFractal, ImageLayoutAndSymmetry) {
    std::vector<uint8_t> frame(64000, 0xAA);
    fractal::computeImage(frame.data(), fractal::escapeBound());
    EXPECT_TRUE(std::all_of(frame.begin(), frame.begin() + 321, [](uint8_t v) { return v == 0xAA; }));
    EXPECT_EQ(frame[321], 2);  // grid (1, 1), the point -0.5 + 1.0i
    EXPECT_EQ(frame[640], 1);  // grid (320, 1), 1.5 + 1.0i, lands in column 0 of row 2
    EXPECT_TRUE(std::none_of(frame.begin() + 321, frame.end(), [](uint8_t v) { return v == 0; }));
    // The map gives z and 1 - z the same orbit, so grid (c, r) and (321 - c, 201 - r) agree,
    // but for points that the walked grid's rounding puts across a band's edge.
    int same = 0, compared = 0;
    for (int r = 2; r <= 198; ++r)
        for (int c = 2; c <= 319; ++c) {
            const int a = frame[320 * r + c], b = frame[320 * (201 - r) + 321 - c];
            ++compared;
            same += a == b;
            ASSERT_LE(std::abs(a - b), 1) << "grid " << c << ", " << r;
        }
    EXPECT_GT(same, compared * 98 / 100);
}

TEST(JuliaFractal, CycleSkipsZero) {
    std::vector<uint8_t> frame(64000, 0);
    frame[1] = 1;
    frame[2] = 254;
    frame[3] = 255;
    fractal::cycleColours(frame.data());
    EXPECT_EQ(frame[0], 1);
    EXPECT_EQ(frame[1], 2);
    EXPECT_EQ(frame[2], 255);
    EXPECT_EQ(frame[3], 1);
}

TEST(JuliaFractal, PacingMakesEveryFrameLastTwoTicks) {
    testing_support::TestMachine t;
    display::tickTimer().start(1);
    const int64_t start = t.machine.now();
    fractal::paceFrame();
    EXPECT_EQ(display::tickCounter().sceneTicks.load(), 2);
    EXPECT_LT(t.machine.now() - start, 3 * platform::kNanosPerSecond / 256);
    fractal::paceFrame();  // already two ticks: no wait
    EXPECT_EQ(display::tickCounter().sceneTicks.load(), 2);
    display::tickTimer().stop();
}

TEST(JuliaFractal, StillCyclingThenCurtain) {
    testing_support::SceneProbe probe;
    struct Shown {
        int32_t ticks;
        std::array<uint8_t, 64000> screen;
    };
    std::vector<Shown> shown;
    probe.host.onRefresh = [&] {
        if (display::tickTimer().running()) shown.push_back({display::tickCounter().frameTicks.load(), probe.screen()});
    };
    const uint32_t freeBefore = probe.machine.heap.totalFree();
    scenes::juliaFractal();

    ASSERT_GT(shown.size(), 100u);
    const auto& first = shown.front().screen;
    auto rowIsBlack = [](const std::array<uint8_t, 64000>& s, int row) {
        return std::all_of(s.begin() + 320 * row, s.begin() + 320 * row + 320, [](uint8_t v) { return v == 0; });
    };
    EXPECT_TRUE(rowIsBlack(first, 0));
    EXPECT_FALSE(rowIsBlack(first, 199));
    bool cycled = false;
    size_t curtainFrame = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
        const Shown& s = shown[i];
        if (s.ticks <= 500) {
            EXPECT_EQ(s.screen, first) << "still image at tick " << s.ticks;
        }
        if (!cycled && s.screen != first) {
            cycled = true;
            // The cycle runs on every other frame, so it may begin a frame late.
            EXPECT_GT(s.ticks, 500);
            EXPECT_LE(s.ticks, 509);
        }
        EXPECT_TRUE(rowIsBlack(s.screen, 0));
        if (!curtainFrame && rowIsBlack(s.screen, 199)) curtainFrame = i;
    }
    EXPECT_TRUE(cycled);
    ASSERT_GT(curtainFrame, 0u);
    EXPECT_GT(shown[curtainFrame].ticks, 2500);
    EXPECT_LE(shown[curtainFrame].ticks, 2505);
    // One or two rows a frame at 70 frames a second, the odd tick of each frame lost.
    const Shown& last = shown.back();
    EXPECT_GT(last.ticks, 2500 + 400);
    EXPECT_LT(last.ticks, 2500 + 500);
    EXPECT_TRUE(std::all_of(last.screen.begin(), last.screen.end(), [](uint8_t v) { return v == 0; }));
    // The timer runs on into the next scene; the FrameBuffer is given back.
    EXPECT_TRUE(display::tickTimer().running());
    EXPECT_EQ(probe.machine.heap.totalFree(), freeBefore);
}
