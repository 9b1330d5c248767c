// The shaded cube: path tables, the polygon fill's edge walk and spans, face order, the
// fire smear, the rotation steps and the scene's timeline.
#include "display/tick_timer.h"
#include "scene_probe.h"
#include "scenes/scenes.h"
#include "scenes/shaded_cube.h"

#include <gtest/gtest.h>

#include <vector>

namespace cube = scenes::shaded_cube;
using cube::ScreenVertex;

namespace {

// A FrameBuffer with one guard byte in front of it.
struct GuardedFrame {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(64001, 0);
    uint8_t* pixels() { return bytes.data() + 1; }
    uint8_t guard() const { return bytes[0]; }
    int count() const { return int(std::count_if(bytes.begin() + 1, bytes.end(), [](uint8_t v) { return v; })); }
};

}  // namespace

TEST(ShadedCube, PathTables) {
    cube::Motion m;
    EXPECT_EQ(m.pathColumn[0], 227);
    EXPECT_EQ(m.pathColumn[61], 89);
    EXPECT_EQ(m.pathColumn[122], 234);
    EXPECT_EQ(m.pathRow[0], 144);
    EXPECT_EQ(m.pathRow[61], 78);
    EXPECT_EQ(m.pathRow[122], 139);
    EXPECT_EQ(*std::min_element(m.pathColumn.begin(), m.pathColumn.end()), 80);
    EXPECT_EQ(*std::max_element(m.pathRow.begin(), m.pathRow.end()), 150);
}

TEST(ShadedCube, FillInterpolatesShadeAndLeavesTheRightColumn) {
    GuardedFrame f;
    cube::EdgeTable edges;
    // Shade 50 on the left, 150 on the right: 6400 to 19200 in 1/128 units, step 1280.
    cube::fillQuadrilateral(f.pixels(), edges, {10, 10, 50}, {20, 10, 150}, {20, 20, 150}, {10, 20, 50});
    const uint8_t row[10] = {64, 76, 89, 102, 115, 128, 140, 153, 166, 179};
    for (int r = 10; r <= 20; ++r)
        for (int i = 0; i < 10; ++i) ASSERT_EQ(f.pixels()[320 * r + 9 + i], row[i]) << "row " << r;
    EXPECT_EQ(f.count(), 11 * 10);  // columns 10..19 of rows 10..20, one byte to the left
}

TEST(ShadedCube, FillAtTheScreenLimits) {
    struct Case {
        const char* what;
        ScreenVertex a, b, c, d;
        int pixels;  // bytes written
    };
    const Case cases[] = {
        {"wholly above row 0", {10, -30, 9}, {20, -30, 9}, {20, -1, 9}, {10, -1, 9}, 0},
        {"wholly below row 199", {10, 200, 9}, {20, 200, 9}, {20, 230, 9}, {10, 230, 9}, 0},
        {"edge-on, left equals right", {10, 10, 9}, {10, 10, 9}, {10, 20, 9}, {10, 20, 9}, 0},
        // Rows 190..199 of columns 300..318; the corners at column 400 are clamped to 319,
        // held correctly beyond 255 by the unsigned reading of the 16-bit walk.
        {"past the right and bottom edges", {300, 190, 9}, {400, 190, 9}, {400, 260, 9}, {300, 260, 9}, 10 * 19},
    };
    for (const Case& c : cases) {
        GuardedFrame f;
        cube::EdgeTable edges;
        cube::fillQuadrilateral(f.pixels(), edges, c.a, c.b, c.c, c.d);
        EXPECT_EQ(f.count(), c.pixels) << c.what;
    }
}

TEST(ShadedCube, RowsAboveTheScreenStillAdvanceTheEdgeWalk) {
    GuardedFrame f;
    cube::EdgeTable edges;
    // The right edge runs from (10, -10) to (30, 10), one column a row: at row 0 it is at 20.
    cube::fillQuadrilateral(f.pixels(), edges, {10, -10, 100}, {30, 10, 100}, {10, 10, 100}, {10, -10, 100});
    for (int x = 0; x < 320; ++x) EXPECT_EQ(f.pixels()[x] != 0, x >= 9 && x <= 18) << "column " << x;
    EXPECT_EQ(f.pixels()[3200 + 28], 128);
    EXPECT_EQ(f.pixels()[3200 + 29], 0);
}

TEST(ShadedCube, TopLeftPixelNeverWritesBeforeTheBuffer) {
    GuardedFrame f;
    f.bytes[0] = 0x5A;
    cube::EdgeTable edges;
    cube::fillQuadrilateral(f.pixels(), edges, {0, 0, 100}, {5, 0, 100}, {5, 4, 100}, {0, 4, 100});
    EXPECT_EQ(f.guard(), 0x5A);
    EXPECT_EQ(f.pixels()[0], 128);  // column 1 of row 0
    EXPECT_EQ(f.pixels()[319], 128);  // column 0 of row 1 lands at the end of row 0
}

TEST(ShadedCube, FacingAndFaceOrder) {
    EXPECT_TRUE(cube::facesViewer({0, 0, 0}, {10, 0, 0}, {10, 10, 0}));   // clockwise on screen
    EXPECT_FALSE(cube::facesViewer({0, 0, 0}, {0, 10, 0}, {10, 10, 0}));  // turned away
    EXPECT_FALSE(cube::facesViewer({0, 0, 0}, {5, 5, 0}, {10, 10, 0}));   // edge-on

    cube::Face faces[6] = {{{0, 0, 0, 0}, 5}, {{1, 1, 1, 1}, 3}, {{2, 2, 2, 2}, 9},
                           {{3, 3, 3, 3}, 1}, {{4, 4, 4, 4}, 9}, {{5, 5, 5, 5}, 7}};
    cube::sortFaces(faces, 0, 5);
    const int16_t sums[6] = {9, 9, 7, 5, 3, 1};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(faces[i].depthSum, sums[i]);
        for (int16_t v : faces[i].vertex) EXPECT_EQ(v, faces[i].vertex[0]);  // records moved whole
    }
    EXPECT_EQ(faces[2].vertex[0], 5);
    EXPECT_EQ(faces[5].vertex[0], 3);
}

TEST(ShadedCube, SmearRisesFromOnePixel) {
    std::vector<uint8_t> frame(64000, 0);
    const int p = 320 * 100 + 100;
    frame[p] = 200;
    cube::smear(frame.data());
    // The three bytes above-left, above and above-right of the pixel read it (200 / 4); the
    // row of the pixel then reads those in place (50 / 4) and the row below those (12 / 4).
    for (int row = -1; row <= 1; ++row)
        for (int dx = -1; dx <= 1; ++dx) {
            const uint8_t expected = row == -1 ? 50 : row == 0 ? 12 : 3;
            EXPECT_EQ(frame[p + 320 * row + dx], expected) << row << " " << dx;
        }
    EXPECT_EQ(std::count_if(frame.begin(), frame.end(), [](uint8_t v) { return v; }), 9);
}

TEST(ShadedCube, SmearCountsBeyondTheBufferAsZeroAndClearsTheEdges) {
    std::vector<uint8_t> frame(64000, 255);  // exactly sized: a read outside would be caught
    cube::smear(frame.data());
    // Row 0 reads 0 above: 765 / 4 = 191, row 1 (191 + 765) / 4 = 239, row 2 251, then 254.
    EXPECT_EQ(frame[640], 251);
    EXPECT_EQ(frame[959], 251);
    EXPECT_EQ(frame[63358], 254);
    for (int q = 0; q < 640; ++q) ASSERT_EQ(frame[q], 0);
    for (int q = 63359; q < 64000; ++q) ASSERT_EQ(frame[q], 0);
}

TEST(ShadedCube, RotationStepsFollowTheFrameTicks) {
    // n ticks give n / 3 + 1 steps: 0, 1 and 2 one step, 3 two, 6 three.
    const std::pair<int32_t, int> cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 2}, {5, 2}, {6, 3}};
    for (auto [ticks, steps] : cases) {
        display::TickCounter once, stepped;
        cube::Motion a, b;
        once.frameTicks = ticks;
        cube::update(a, once);
        EXPECT_EQ(once.frameTicks.load(), 0);
        for (int i = 0; i < steps; ++i) cube::update(b, stepped);
        for (int v = 0; v < cube::kVertices; ++v) {
            EXPECT_DOUBLE_EQ(a.model[v].x, b.model[v].x) << ticks << " ticks";
            EXPECT_DOUBLE_EQ(a.model[v].z, b.model[v].z) << ticks << " ticks";
        }
    }
}

TEST(ShadedCube, PathModeFollowsThePathOneEntryPerFrame) {
    display::TickCounter ticks;
    cube::Motion m;
    ticks.sceneTicks = 1100;
    cube::update(m, ticks);
    EXPECT_FALSE(m.pathMode);
    ticks.sceneTicks = 1101;
    m.depthOffset = -400;
    cube::update(m, ticks);
    EXPECT_TRUE(m.pathMode);
    EXPECT_EQ(m.pathIndex, 1);
    EXPECT_EQ(m.centreColumn, m.pathColumn[1]);
    EXPECT_EQ(m.centreRow, m.pathRow[1]);
    m.pathIndex = 122;
    ticks.frameTicks = 9;
    cube::update(m, ticks);
    EXPECT_EQ(m.pathIndex, 0);
    EXPECT_EQ(m.centreColumn, 227);
}

TEST(ShadedCube, TimelineGreenThenFireThenEnd) {
    testing_support::SceneProbe probe;
    int32_t fireAt = -1, lastTicks = 0;
    probe.host.onRefresh = [&] {
        if (!display::tickTimer().running()) return;
        lastTicks = display::tickCounter().sceneTicks.load();
        if (fireAt < 0 && probe.colour(64) == std::array<uint8_t, 3>{0, 0, 15}) fireAt = lastTicks;
        if (fireAt < 0) {
            EXPECT_EQ(probe.colour(1), (std::array<uint8_t, 3>{0, 63, 0}));
        }
    };
    const uint32_t freeBefore = probe.machine.heap.totalFree();
    scenes::shadedCube();
    EXPECT_GT(fireAt, 2700);
    EXPECT_LE(fireAt, 2706);  // a frame is a refresh and 1 ms
    EXPECT_GT(lastTicks, 5500);
    EXPECT_LE(lastTicks, 5506);
    // The fire ramp stays; the top quarter's blue wrapped in six bits.
    EXPECT_EQ(probe.colour(205), (std::array<uint8_t, 3>{63, 63, 63}));
    EXPECT_EQ(probe.colour(206), (std::array<uint8_t, 3>{63, 63, 0}));
    EXPECT_FALSE(display::tickTimer().running());
    EXPECT_EQ(probe.machine.heap.totalFree(), freeBefore);
}
