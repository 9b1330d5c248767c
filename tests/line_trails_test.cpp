// The line trails: the line drawer's pixels, the fade and the scene's run.
#include "display/random_generator.h"
#include "display/tick_timer.h"
#include "scene_probe.h"
#include "scenes/line_trails.h"
#include "scenes/scenes.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

using scenes::line_trails::drawLine;
using scenes::line_trails::fade;

namespace {

using Pixel = std::pair<int, int>;  // column, row

std::set<Pixel> pixelsOf(const std::vector<uint8_t>& frame) {
    std::set<Pixel> pixels;
    for (int p = 0; p < 64000; ++p)
        if (frame[p]) pixels.insert({p % 320, p / 320});
    return pixels;
}

}  // namespace

TEST(LineTrails, LinePixels) {
    struct Case {
        int16_t x1, y1, x2, y2;
        std::set<Pixel> pixels;
    };
    const Case cases[] = {
        {10, 5, 14, 5, {{10, 5}, {11, 5}, {12, 5}, {13, 5}, {14, 5}}},  // horizontal, no vertical step
        {14, 5, 10, 5, {{10, 5}, {11, 5}, {12, 5}, {13, 5}, {14, 5}}},
        {3, 2, 3, 5, {{3, 2}, {3, 3}, {3, 4}, {3, 5}}},  // vertical: e starts at 0
        {3, 5, 3, 2, {{3, 2}, {3, 3}, {3, 4}, {3, 5}}},
        {7, 7, 7, 7, {{7, 7}}},                           // zero length: one pixel
        {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},   // e starts at -2 (odd dx rounds away)
        {0, 0, 4, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}}},
        {1, 3, 0, 0, {{1, 3}, {0, 2}, {0, 1}, {0, 0}}},
        {0, 0, 1, 3, {{0, 0}, {1, 1}, {1, 2}, {1, 3}}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> frame(64000, 0);
        drawLine(frame.data(), c.x1, c.y1, c.x2, c.y2, 128);
        EXPECT_EQ(pixelsOf(frame), c.pixels) << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2;
    }
}

TEST(LineTrails, AddressesWrapAt65536AndStopBelow64000) {
    std::vector<uint8_t> frame(64000, 0);
    drawLine(frame.data(), 0, 205, 2, 205, 128);  // 320 * 205 = 65600 wraps to byte 64
    drawLine(frame.data(), 0, 204, 2, 204, 128);  // 65280..65282: beyond the picture
    drawLine(frame.data(), 5, -1, 6, -1, 128);    // -315 wraps to 65221
    EXPECT_EQ(pixelsOf(frame), (std::set<Pixel>{{64, 0}, {65, 0}, {66, 0}}));
}

TEST(LineTrails, FadeSteps) {
    const std::pair<uint8_t, uint8_t> cases[] = {
        {0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 1}, {128, 125}, {131, 128}, {132, 0}, {255, 0},
    };
    std::vector<uint8_t> frame(64000, 0);
    for (size_t i = 0; i < std::size(cases); ++i) frame[63990 + i] = cases[i].first;
    fade(frame.data());
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(frame[63990 + i], cases[i].second) << "from " << int(cases[i].first);
}

TEST(LineTrails, SceneRunsAbout2000TicksAndPutsTheDefaultsBack) {
    testing_support::SceneProbe probe;
    int frames = 0;
    int32_t lastTicks = 0;
    std::array<uint8_t, 3> lineColour{}, rampTop{}, upperTop{};
    probe.host.onRefresh = [&] {
        if (!display::tickTimer().running()) return;
        ++frames;
        lastTicks = display::tickCounter().sceneTicks.load();
        lineColour = probe.colour(128);
        rampTop = probe.colour(127);
        upperTop = probe.colour(255);
    };
    const uint32_t freeBefore = probe.machine.heap.totalFree();
    scenes::lineTrails();

    EXPECT_GT(lastTicks, 2000);
    EXPECT_LE(lastTicks, 2005);
    // The line colour's blue is written as 127 and the top entry's as 64: six bits kept.
    EXPECT_EQ(lineColour, (std::array<uint8_t, 3>{0, 0, 63}));
    EXPECT_EQ(rampTop, (std::array<uint8_t, 3>{0, 0, 63}));
    EXPECT_EQ(upperTop, (std::array<uint8_t, 3>{63, 31, 0}));
    // Four radius draws per frame from the shared stream.
    display::RandomGenerator expected;
    for (int i = 0; i < 4 * frames; ++i) expected.below(4);
    EXPECT_EQ(display::randomGenerator().seed, expected.seed);
    // The closing mode set: black screen, default colours, timer stopped, memory back.
    EXPECT_EQ(probe.machine.vga.dac().colours(), platform::vgaDefaultPalette());
    auto screen = probe.screen();
    EXPECT_TRUE(std::all_of(screen.begin(), screen.end(), [](uint8_t v) { return v == 0; }));
    EXPECT_FALSE(display::tickTimer().running());
    EXPECT_EQ(probe.machine.heap.totalFree(), freeBefore);
}
