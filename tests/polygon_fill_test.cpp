// The unchained polygon fill: the walkers' rows, the back-face cut-off, the flat span's
// plane masks and the textured span's sampling.
#include "display/unchained_vga.h"
#include "scenes/polygon_fill.h"
#include "test_machine.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

using testing_support::TestMachine;
using scenes::PolygonPoint;

namespace {

using Pixels = std::set<std::pair<int, int>>;  // (x, y)

struct FillTest : ::testing::Test {
    void SetUp() override {
        display::unchained::drawPage() = display::unchained::kPageBytes;
        display::unchained::setUnchainedMode();
    }

    uint8_t pixel(int x, int y) const {
        return t.machine.vga.plane(x & 3, uint32_t(display::unchained::kPageBytes + 80 * y + (x >> 2)));
    }
    Pixels drawn() const {
        Pixels p;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x)
                if (pixel(x, y)) p.insert({x, y});
        return p;
    }
    // Page 0 and the spare memory above page 1 stay untouched.
    bool outsideUntouched() const {
        for (int p = 0; p < 4; ++p)
            for (uint32_t i = 0; i < 65536; ++i)
                if ((i < 16000 || i >= 32000) && t.machine.vga.plane(p, i)) return false;
        return true;
    }

    static std::vector<PolygonPoint> polygon(std::initializer_list<std::pair<int, int>> screen) {
        std::vector<PolygonPoint> v;
        for (auto [x, y] : screen) v.push_back({int16_t(x), int16_t(y), 0, 0, 0});
        v.push_back(v.front());
        return v;
    }

    TestMachine t;
};

Pixels rectangle(int x1, int y1, int x2, int y2) {
    Pixels p;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) p.insert({x, y});
    return p;
}

}  // namespace

TEST_F(FillTest, ClockwisePolygonsAreCutOffAtTheFirstReversedSpan) {
    auto triangle = polygon({{160, 30}, {220, 170}, {100, 120}});
    scenes::fillFlatPolygon(triangle.data(), 3, 9);
    EXPECT_EQ(drawn(), (Pixels{{160, 31}, {160, 32}}));
    SetUp();
    auto flatTop = polygon({{100, 50}, {200, 50}, {200, 150}, {100, 150}});
    scenes::fillFlatPolygon(flatTop.data(), 4, 9);
    EXPECT_TRUE(drawn().empty());
}

TEST_F(FillTest, CounterClockwiseRectangleWithTwoTopVertices) {
    // The top row gets no span, the horizontal top edge is walked in x only, and no span
    // includes its right end.
    auto quad = polygon({{100, 50}, {100, 150}, {201, 150}, {201, 50}});
    scenes::fillFlatPolygon(quad.data(), 4, 5);
    EXPECT_EQ(drawn(), rectangle(100, 51, 200, 150));
    EXPECT_EQ(pixel(150, 100), 5);
    EXPECT_TRUE(outsideUntouched());
}

TEST_F(FillTest, PointedTopAndUnevenSides) {
    auto triangle = polygon({{160, 30}, {100, 120}, {220, 170}});
    scenes::fillFlatPolygon(triangle.data(), 3, 7);
    Pixels p = drawn();
    EXPECT_EQ(p.count({160, 30}), 0u);  // the top vertex's own row
    EXPECT_EQ(p.count({160, 31}), 1u);
    for (int y = 31; y <= 170; ++y) {
        int first = 320, last = -1;
        for (int x = 0; x < 320; ++x)
            if (p.count({x, y})) first = std::min(first, x), last = std::max(last, x);
        if (last < 0) continue;
        for (int x = first; x <= last; ++x) ASSERT_EQ(p.count({x, y}), 1u) << "gap at " << x << "," << y;
    }
    EXPECT_EQ(p.count({100, 121}), 0u);
    EXPECT_TRUE(outsideUntouched());
}

TEST_F(FillTest, FlatSpanSetsExactlyItsPixels) {
    const std::pair<int, int> spans[] = {{5, 5}, {0, 0}, {3, 5}, {1, 3}, {2, 5}, {0, 4}, {1, 5},
                                         {1, 8}, {4, 12}, {2, 13}, {7, 8}, {0, 1}, {3, 4}, {6, 319}};
    for (auto [x1, x2] : spans) {
        SCOPED_TRACE(::testing::Message() << x1 << ".." << x2);
        SetUp();
        scenes::flatSpan(int16_t(x1), 77, int16_t(x2), 3);
        Pixels expected;
        for (int x = x1; x < std::max(x2, x1 + 1); ++x) expected.insert({x, 77});
        EXPECT_EQ(drawn(), expected);
    }
}

namespace {

// A 320-byte-wide block whose texel value tells row and column apart.
std::vector<uint8_t> codedTextureBlock() {
    std::vector<uint8_t> block(320 * 64);
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 320; ++c) block[r * 320 + c] = uint8_t(1 + r * 3 + c * 5);
    return block;
}
uint8_t texel(int row, int column, int t = 0) { return uint8_t(1 + row * 3 + (64 * t + column) * 5); }

}  // namespace

TEST_F(FillTest, WidthOneTexturedSpanSamplesOneStepIn) {
    // The first row's span is one pixel wide between the two walkers, each one row down its
    // edge: A towards V1 at (0, 1024, 0), B towards V2 at (1024, 0, 0) (3D points times 256).
    auto tri = polygon({{160, 30}, {100, 120}, {220, 170}});
    tri[1].y = 364;  // 91 rows: one row is 4 units
    tri[2].x = 564;  // 141 rows
    tri[3] = tri[0];
    auto block = codedTextureBlock();
    scenes::Texture texture{block.data(), 0, 4, 4};
    scenes::fillTexturedPolygon(tri.data(), 3, texture, {0, -364, 0}, {-564, 0, 0});
    // Left end S = 512, T = 0; right end S = 0, T = 256: the pixel takes the right end's
    // coordinates, row 0 and column 256 >> 4 = 16.
    EXPECT_EQ(pixel(160, 31), texel(0, 16));
}

TEST_F(FillTest, TexelCoordinatesAreHeldInsideTheTexture) {
    auto block = codedTextureBlock();
    scenes::Texture lastTexture{block.data(), 256, 10, 10};
    auto square = polygon({{100, 50}, {100, 150}, {200, 150}, {200, 50}});
    auto put3d = [&](int k, int x, int y) {
        square[k].x = int16_t(x);
        square[k].y = int16_t(y);
    };
    put3d(1, 0, 400);
    put3d(3, 400, 0);
    struct Case {
        int x2, y2;
        int row, column;  // at the bottom right pixel
    };
    for (Case c : {Case{400, 400, 63, 63}, Case{800, -400, 0, 63}}) {
        SetUp();
        put3d(2, c.x2, c.y2);
        square[4] = square[0];
        scenes::fillTexturedPolygon(square.data(), 4, lastTexture, {0, -400, 0}, {-400, 0, 0});
        EXPECT_EQ(pixel(199, 150), texel(c.row, c.column, 4)) << c.x2;
        EXPECT_EQ(pixel(100, 51), texel(0, 0, 4));
        std::set<uint8_t> inTexture;
        for (int r = 0; r < 64; ++r)
            for (int col = 0; col < 64; ++col) inTexture.insert(texel(r, col, 4));
        for (auto [x, y] : drawn()) ASSERT_TRUE(inTexture.count(pixel(x, y))) << x << "," << y;
    }
}

TEST_F(FillTest, DegenerateTexturedFaceIsNotDrawn) {
    auto block = codedTextureBlock();
    auto quad = polygon({{100, 50}, {100, 150}, {200, 150}, {200, 50}});
    scenes::fillTexturedPolygon(quad.data(), 4, {block.data(), 0, 10, 10}, {0, 0, 0}, {5, 5, 5});
    EXPECT_TRUE(drawn().empty());
}
