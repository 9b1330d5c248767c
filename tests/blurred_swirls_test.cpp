// The blurred swirls and the square burst: palette, point plotting and outlines through the
// 16-bit address, the blurs' order of reads and their edges, the three sub-scenes' timing.
#include "display/display_access.h"
#include "display/random_generator.h"
#include "display/tick_timer.h"
#include "frame_recorder.h"
#include "scenes/blurred_swirls_and_squares.h"
#include "scenes/scenes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace swirls = scenes::blurred_swirls;
using testing_support::TestMachine;

namespace {

// A buffer with 320 guard bytes of 255 on either side, to catch reads and writes beyond it.
struct Guarded {
    explicit Guarded(uint32_t size) : bytes(size + 640, 255), size(size) { std::fill_n(data(), size, 0); }
    uint8_t* data() { return bytes.data() + 320; }
    uint8_t& at(int row, int column) { return data()[320 * row + column]; }
    bool guardsIntact() const {
        return std::all_of(bytes.begin(), bytes.begin() + 320, [](uint8_t b) { return b == 255; }) &&
               std::all_of(bytes.end() - 320, bytes.end(), [](uint8_t b) { return b == 255; });
    }
    std::vector<uint8_t> bytes;
    uint32_t size;
};

}  // namespace

TEST(BlurredSwirls, PaletteWrapsTheUpperBlue) {
    TestMachine m;
    swirls::setSwirlPalette();
    const auto& c = m.machine.vga.dac().colours();
    const std::pair<int, std::array<uint8_t, 3>> entries[] = {
        {0, {0, 0, 0}}, {127, {0, 0, 63}}, {128, {0, 0, 63}}, {130, {1, 0, 62}}, {200, {36, 18, 27}}, {255, {63, 31, 0}},
    };
    for (auto [i, rgb] : entries) EXPECT_EQ((std::array<uint8_t, 3>{c[3 * i], c[3 * i + 1], c[3 * i + 2]}), rgb) << i;
}

TEST(BlurredSwirls, PointsOffTheScreenBlackenTheirWrappedByte) {
    struct Case {
        int16_t x, y;
        int byte;       // the byte the point lands on, or -1
        uint8_t value;  // what it holds afterwards
    };
    const Case cases[] = {
        {0, 0, 320 * 100 + 160, 9},
        {159, 99, 63999, 9},
        {0, 110, 1824, 0},            // row 210: 67360 - 65536, blackened
        {0, 100, -1, 0},              // row 200: 64160, past the buffer
        {-160, -110, 62336, 0},       // row -10, column 0: 65536 - 3200, blackened
        {0, -101, -1, 0},             // row -1: 65376
    };
    for (const Case& c : cases) {
        Guarded frame(64000);
        std::fill_n(frame.data(), 64000, 77);
        swirls::plotParticlePoint(frame.data(), c.x, c.y, 9);
        for (int i = 0; i < 64000; ++i)
            if (i != c.byte) {
                ASSERT_EQ(frame.data()[i], 77) << c.x << "," << c.y << " byte " << i;
            }
        if (c.byte >= 0) {
            EXPECT_EQ(frame.data()[c.byte], c.value) << c.x << "," << c.y;
        }
        EXPECT_TRUE(frame.guardsIntact());
    }
}

TEST(BlurredSwirls, BlursReadNeighboursInTheirPassOrder) {
    struct Expected {
        int row, column, value;
    };
    // One pixel of 200 at row 100, column 100. Upwards the pixels below and to the left are
    // already blurred when read; downwards those above and to the left.
    const Expected upwards[] = {{101, 100, 50}, {100, 99, 50}, {100, 100, 25}, {101, 101, 12},
                                {100, 101, 9},  {99, 99, 12},  {99, 100, 9},   {98, 100, 3}, {102, 100, 0}};
    const Expected downwards[] = {{99, 100, 50}, {100, 99, 50},  {100, 100, 25}, {99, 101, 12},
                                  {100, 101, 9}, {101, 99, 12}, {101, 100, 9},  {102, 100, 3}, {98, 100, 0}};
    using Blur = void (*)(uint8_t*);
    const std::tuple<const char*, Blur, uint32_t, const Expected*> blurs[] = {
        {"first swirl", swirls::blurRowsUpwards, 64000, upwards},
        {"second swirl", swirls::blurRowsDownwards, 64000, downwards},
        {"burst", swirls::blurBurst, swirls::kBurstBlockSize, downwards},
    };
    for (auto [name, blur, size, expected] : blurs) {
        Guarded frame(size);
        frame.at(100, 100) = 200;
        blur(frame.data());
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(frame.at(expected[i].row, expected[i].column), expected[i].value)
                << name << " " << expected[i].row << "," << expected[i].column;
        EXPECT_TRUE(frame.guardsIntact()) << name;
    }
}

TEST(BlurredSwirls, BlursReadZeroBeyondTheirBuffer) {
    for (auto blur : {swirls::blurRowsUpwards, swirls::blurRowsDownwards}) {
        Guarded frame(64000);
        blur(frame.data());
        EXPECT_TRUE(std::all_of(frame.data(), frame.data() + 64000, [](uint8_t b) { return b == 0; }));
        EXPECT_TRUE(frame.guardsIntact());
    }
    // The burst's blur also runs over the first pixel of the next row and the extra byte.
    Guarded block(swirls::kBurstBlockSize);
    block.data()[63999] = 100;
    swirls::blurBurst(block.data());
    EXPECT_EQ(block.data()[63998], 25);
    EXPECT_EQ(block.data()[63679], 25);  // row 198, column 319
    EXPECT_EQ(block.data()[63680], 6);   // column 320 of row 198, then column 0 of row 199
    EXPECT_EQ(block.data()[63999], 12);  // (25 + 25 + 0 + 0) / 4
    EXPECT_EQ(block.data()[64000], 4);   // (12 + 6 + 0 + 0) / 4
    EXPECT_TRUE(block.guardsIntact());
}

TEST(BlurredSwirls, BurstOutlinesWrapAroundTheScreen) {
    Guarded block(swirls::kBurstBlockSize);
    swirls::drawBurstOutline(block.data(), 10, -1, 5, 40);  // column -1: end of the row above
    EXPECT_EQ(block.at(9, 319), 40);
    EXPECT_EQ(block.at(10, 4), 40);
    EXPECT_EQ(block.at(15, 4), 40);
    EXPECT_EQ(block.at(14, 319), 40);
    EXPECT_EQ(block.at(15, 319), 0);  // the bottom edge starts at row 15, column -1 = row 14, 319
    EXPECT_EQ(block.at(10, 5), 0);

    Guarded top(swirls::kBurstBlockSize);
    // Row -5 lands at 65536 - 1600 = row 199, column 256; rows -4..-1 fall past the block.
    swirls::drawBurstOutline(top.data(), -5, 0, 5, 44);
    EXPECT_EQ(top.at(199, 256), 44);
    EXPECT_EQ(top.at(199, 261), 44);
    EXPECT_EQ(top.at(0, 0), 44);
    EXPECT_EQ(top.at(0, 5), 44);
    EXPECT_EQ(std::count(top.data(), top.data() + swirls::kBurstBlockSize, 44), 12);
    EXPECT_TRUE(top.guardsIntact());

    Guarded bottom(swirls::kBurstBlockSize);
    swirls::drawBurstOutline(bottom.data(), 195, 0, 5, 48);  // the bottom edge: only byte 64000 of row 200
    EXPECT_EQ(bottom.data()[64000], 48);
    EXPECT_EQ(std::count(bottom.data(), bottom.data() + swirls::kBurstBlockSize, 48), 6 + 4 + 1 + 4);
    EXPECT_TRUE(bottom.guardsIntact());
}

TEST(BlurredSwirls, BurstWithoutStepsKeepsPhasesButDrawsNewRadii) {
    TestMachine m;
    std::vector<swirls::BurstSquare> squares(swirls::kSquares);
    for (int k = 0; k < swirls::kSquares; ++k) squares[k] = {0, 0, 1 + k * 0.2, k * 0.1};
    display::RandomGenerator replica = display::randomGenerator();
    Guarded block(swirls::kBurstBlockSize);
    swirls::drawBurstSquares(block.data(), squares.data(), 0);
    for (int k = 0; k < swirls::kSquares; ++k) {
        EXPECT_EQ(squares[k].a, 1 + k * 0.2);
        EXPECT_EQ(squares[k].b, k * 0.1);
        int rowRadius = replica.below(100), columnRadius = replica.below(220);
        EXPECT_EQ(squares[k].row, std::round(std::cos(1 + k * 0.2) * rowRadius)) << k;
        EXPECT_EQ(squares[k].column, std::round(std::sin(k * 0.1) * columnRadius)) << k;
    }
    EXPECT_EQ(display::randomGenerator().seed, replica.seed);
    EXPECT_TRUE(block.guardsIntact());
}

TEST(BlurredSwirls, ThreeSubScenesOf3000TicksUnderOnePalette) {
    testing_support::RecordedMachine t;
    display::setVideoMode(0x13);
    uint32_t freeBefore = t.machine.heap.totalFree();
    int subScene = 0, firstEdgesLit = 0, secondEdgesLit = 0;
    int32_t previousFrameTicks = 0;
    t.host.check = [&](const uint8_t* screen, const testing_support::FrameRecorder::Counts& c) {
        if (c.frameTicks < previousFrameTicks && subScene < 2) ++subScene;
        previousFrameTicks = c.frameTicks;
        bool edgesLit = std::any_of(screen, screen + 1600, [](uint8_t b) { return b; }) ||
                        std::any_of(screen + 62400, screen + 64000, [](uint8_t b) { return b; });
        if (subScene == 0) firstEdgesLit += edgesLit;
        if (subScene == 1) secondEdgesLit += edgesLit;
    };
    scenes::blurredSwirlsAndSquares();

    // Each swirl restarts the clock in mode 2 and runs until its frame tick count passes 3000;
    // the burst clears the frame tick count every frame and ends on the scene tick count.
    const auto& ticks = t.host.ticks;
    std::vector<int32_t> swirlEnds;
    for (size_t i = 1; i < ticks.size(); ++i)
        if (ticks[i].frameTicks < ticks[i - 1].frameTicks && swirlEnds.size() < 2) swirlEnds.push_back(ticks[i - 1].frameTicks);
    ASSERT_EQ(swirlEnds.size(), 2u);
    for (int32_t end : swirlEnds) {
        EXPECT_GT(end, 3000);
        EXPECT_LE(end, 3005);
    }
    EXPECT_GT(ticks.back().sceneTicks, 3000);
    EXPECT_LE(ticks.back().sceneTicks, 3005);
    EXPECT_LE(ticks.back().frameTicks, 4);
    EXPECT_EQ(firstEdgesLit, 0);
    EXPECT_GT(secondEdgesLit, 0);
    EXPECT_EQ(t.machine.vga.dac().colours()[3 * 255], 63);  // the first swirl's palette stays
    EXPECT_EQ(t.machine.heap.totalFree(), freeBefore);
    EXPECT_FALSE(display::tickTimer().running());
}
