// The tumbling dot cube: tables, approach and rise, rotation count and step, projection with
// ripple and colour wrap, the plot rule, and the scene's end.
#include "display/display_access.h"
#include "display/tick_timer.h"
#include "frame_recorder.h"
#include "scenes/scenes.h"
#include "scenes/tumbling_dot_cube.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace cube = scenes::dot_cube;
using testing_support::TestMachine;

TEST(TumblingDotCube, TablesGridAndRamp) {
    std::vector<int16_t> wobble(cube::kWobbleEntries);
    cube::fillWobbleTable(wobble.data());
    for (auto [i, value] : {std::pair{0, 0}, {5, 3}, {16, 7}, {31, 0}, {47, -7}, {100, -4}, {319, 3}})
        EXPECT_EQ(wobble[i], value) << i;

    std::vector<cube::Point> points(cube::kPoints);
    cube::buildGrid(points.data());
    auto same = [](const cube::Point& p, double x, double y, double z) { return p.x == x && p.y == y && p.z == z; };
    EXPECT_TRUE(same(points[0], -60, -60, -60));
    EXPECT_TRUE(same(points[123], -43, -26, -9));
    EXPECT_TRUE(same(points[999], 93, 93, 93));

    TestMachine m;
    display::setVideoMode(0x13);
    auto before = m.machine.vga.dac().colours();
    cube::setRamp(2, 2, 2);
    const auto& c = m.machine.vga.dac().colours();
    for (auto [e, grey] : {std::pair{1, 63}, {2, 63}, {128, 32}, {252, 1}, {253, 0}, {255, 0}})
        EXPECT_EQ((std::array<uint8_t, 3>{c[3 * e], c[3 * e + 1], c[3 * e + 2]}), (std::array<uint8_t, 3>{uint8_t(grey), uint8_t(grey), uint8_t(grey)})) << e;
    EXPECT_TRUE(std::equal(c.begin(), c.begin() + 3, before.begin()));  // entry 0 is left alone
}

TEST(TumblingDotCube, JumpsCatchUpAndTheRiseWaitsForAllFourteen) {
    struct Case {
        int32_t sceneTicks;
        uint8_t stepBefore, stepAfter;
        int16_t depthAfter, centreRowAfter;
    };
    const Case cases[] = {
        {30, 0, 0, -2000, 95},    {31, 0, 1, -1890, 95},     {95, 0, 3, -1670, 95},
        {95, 2, 3, -1890, 95},    {421, 0, 14, -460, 95},    {2000, 14, 14, -2000, 95},
        {2001, 14, 14, -2000, 87}, {2001, 13, 14, -1890, 87},
    };
    for (const Case& c : cases) {
        cube::Motion m;
        m.approachStep = c.stepBefore;
        cube::approachAndRise(m, c.sceneTicks);
        EXPECT_EQ(m.approachStep, c.stepAfter) << c.sceneTicks << " from step " << int(c.stepBefore);
        EXPECT_EQ(m.depthOffset, c.depthAfter) << c.sceneTicks << " from step " << int(c.stepBefore);
        EXPECT_EQ(m.centreRow, c.centreRowAfter) << c.sceneTicks << " from step " << int(c.stepBefore);
    }
}

TEST(TumblingDotCube, RotationStepsAndOneStep) {
    EXPECT_EQ(cube::rotationSteps(0), 1);
    EXPECT_EQ(cube::rotationSteps(1), 1);
    EXPECT_EQ(cube::rotationSteps(7), 4);
    std::vector<cube::Point> points(cube::kPoints, cube::Point{0, 0, 0});
    points[0] = {0, 100, 0};
    cube::rotate(points.data(), 1);
    EXPECT_NEAR(points[0].x, -2.5473731333431258, 1e-12);
    EXPECT_NEAR(points[0].y, 99.93147174432899, 1e-12);
    EXPECT_NEAR(points[0].z, 2.685292444162692, 1e-12);
}

TEST(TumblingDotCube, ProjectionRipplesOnlyScreenColumnsAndWrapsColours) {
    std::vector<int16_t> wobble(cube::kWobbleEntries);  // exactly 320 entries: a stray index is caught by the sanitizers
    cube::fillWobbleTable(wobble.data());
    std::vector<cube::Point> points(cube::kPoints, cube::Point{0, 0, 0});
    points[1] = {46, -23, 0};     // d = 460: column 185.6, row 82.2
    points[2] = {-300, 0, 0};     // column -6.96
    points[3] = {0, 0, -130};     // colour -2
    points[4] = {0, 0, 130};      // colour 258
    points[5] = {0, 0, 127.5};    // rounds to 128: colour 256
    points[6] = {0, 0, -0.5};     // rounds to -1
    std::vector<cube::ScreenPoint> screen(cube::kPoints);
    cube::Motion m;
    m.depthOffset = -460;
    cube::project(points.data(), screen.data(), m, wobble.data(), false);
    EXPECT_EQ(screen[0].column, 160);
    EXPECT_EQ(screen[0].row, 95);
    EXPECT_EQ(screen[0].colour, 128);
    EXPECT_EQ(screen[1].column, 186);
    EXPECT_EQ(screen[1].row, 82);
    EXPECT_EQ(screen[2].column, -7);
    EXPECT_EQ(uint8_t(screen[3].colour), 254);
    EXPECT_EQ(uint8_t(screen[4].colour), 2);
    EXPECT_EQ(screen[5].colour, 256);
    EXPECT_EQ(screen[6].colour, 127);

    cube::project(points.data(), screen.data(), m, wobble.data(), true);
    EXPECT_EQ(screen[0].row, 95 + wobble[160]);
    EXPECT_EQ(screen[1].row, 82 + wobble[186]);
    EXPECT_EQ(screen[2].row, 95);  // off the screen's columns: not rippled
}

TEST(TumblingDotCube, PlotsOnTheByteBeforeAndFirstPointWins) {
    std::vector<cube::ScreenPoint> screen(cube::kPoints, cube::ScreenPoint{-1, 0, 50});
    screen[0] = {0, 0, 10};      // byte -1: not drawn
    screen[1] = {0, 1, 11};      // the last pixel of row 0
    screen[2] = {20, 10, 256};   // writes 0: leaves the byte free
    screen[3] = {20, 10, 12};
    screen[4] = {20, 10, 13};    // taken already
    screen[5] = {320, 10, 14};
    screen[6] = {10, 200, 15};
    screen[7] = {10, -1, 16};
    screen[8] = {319, 199, -2};  // byte 63998, colour 254
    std::vector<uint8_t> frame(display::kFrameBufferSize, 99);
    cube::plot(frame.data(), screen.data());
    std::vector<uint8_t> expected(display::kFrameBufferSize, 0);
    expected[319] = 11;
    expected[320 * 10 + 19] = 12;
    expected[63998] = 254;
    EXPECT_EQ(frame, expected);
}

TEST(TumblingDotCube, RisesOutOfTheScreenAfter2000Ticks) {
    testing_support::RecordedMachine t;
    display::setVideoMode(0x13);
    uint32_t freeBefore = t.machine.heap.totalFree();
    int litFrames = 0;
    t.host.check = [&](const uint8_t* screen, const auto&) { litFrames += std::any_of(screen, screen + 64000, [](uint8_t b) { return b; }); };
    scenes::tumblingDotCube();

    const auto& ticks = t.host.ticks;
    auto rising = std::count_if(ticks.begin(), ticks.end(), [](const auto& c) { return c.sceneTicks > 2000; });
    EXPECT_GE(rising, 21);  // 95 - 21 * 8 = -73 ends it
    EXPECT_LE(rising, 22);
    EXPECT_LE(ticks.back().frameTicks, 4);
    EXPECT_EQ(litFrames, int(ticks.size()) - 1);  // the last frame has the cube above the screen
    EXPECT_EQ(t.machine.vga.dac().colours()[3 * 1], 63);
    EXPECT_EQ(t.machine.heap.totalFree(), freeBefore);
    EXPECT_FALSE(display::tickTimer().running());
}
