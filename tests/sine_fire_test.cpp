// The sine fire: tables and palette, the seed rows, the line's 16-bit wrap, the rising pass.
#include "display/display_access.h"
#include "display/random_generator.h"
#include "display/tick_timer.h"
#include "frame_recorder.h"
#include "scenes/scenes.h"
#include "scenes/sine_fire.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace fire = scenes::sine_fire;
using testing_support::TestMachine;

namespace {

std::array<uint8_t, 3> entry(const platform::Machine& m, int i) {
    const auto& c = m.vga.dac().colours();
    return {c[3 * i], c[3 * i + 1], c[3 * i + 2]};
}

}  // namespace

TEST(SineFire, WaveTablesAndPalette) {
    const fire::WaveTables t = fire::buildWaveTables();
    struct Row {
        int i, w1, w2, w3;
    };
    for (Row r : {Row{0, 150, 25, 0}, Row{1, 151, 25, 2}, Row{10, 156, 18, 17}, Row{64, 175, 0, -25},
                  Row{191, 125, 0, 25}, Row{254, 149, 25, -2}})
        EXPECT_EQ((std::array<int, 3>{t.w1[r.i], t.w2[r.i], t.w3[r.i]}), (std::array<int, 3>{r.w1, r.w2, r.w3})) << r.i;

    TestMachine m;
    fire::setFirePalette();
    const std::pair<int, std::array<uint8_t, 3>> colours[] = {
        {0, {0, 0, 0}},    {63, {0, 0, 10}},   {64, {0, 0, 15}},    {127, {63, 0, 0}},   {128, {63, 0, 0}},
        {191, {63, 63, 31}}, {192, {63, 63, 50}}, {205, {63, 63, 63}}, {206, {63, 63, 0}}, {255, {63, 63, 49}},
    };
    for (auto [i, rgb] : colours) EXPECT_EQ(entry(m.machine, i), rgb) << "entry " << i;
}

TEST(SineFire, SeedFillsRow200ThenRow199From640Draws) {
    TestMachine m;
    std::vector<uint8_t> field(fire::kFieldSize, 7);
    display::RandomGenerator replica = display::randomGenerator();
    fire::seedRows(field.data());
    for (uint32_t row : {200u, 199u})
        for (uint32_t x = 0; x < 320; ++x) ASSERT_EQ(field[320 * row + x], uint8_t(replica.below(3) * 255)) << row << "," << x;
    EXPECT_EQ(display::randomGenerator().seed, replica.seed);
    EXPECT_EQ(field[320 * 199 - 1], 7);
}

TEST(SineFire, LinePointsWrapThroughTheSixteenBitAddress) {
    struct Case {
        uint8_t row;
        int atColumn100;  // byte lit by column 100, or -1 for none
        int lit;          // bytes lit by columns 1..319
    };
    const Case cases[] = {
        {75, 320 * 75 + 100, 319},
        {199, 320 * 199 + 100, 319},
        {200, 64000 + 100, 319},  // the seed row
        {202, -1, 0},             // 64640..64959: past the field
        {204, -1, 64},            // 65281..65599: columns 256..319 wrap to bytes 0..63
        {210, 320 * 5 + 164, 319},
    };
    for (Case c : cases) {
        fire::WaveTables t{};
        t.w1.fill(c.row);
        fire::WavePhases p{0, 0, 100};
        std::vector<uint8_t> field(fire::kFieldSize + 1300, 0), curve(320, 0);  // room past the field for stray writes
        fire::drawLine(field.data(), curve.data(), t, p);
        EXPECT_EQ(curve[100], c.row);
        EXPECT_EQ(curve[0], 0);  // column 0 is not drawn
        if (c.atColumn100 >= 0) {
            EXPECT_EQ(field[c.atColumn100], 255) << "row " << int(c.row);
        }
        EXPECT_EQ(std::count(field.begin(), field.end(), 255), c.lit) << "row " << int(c.row);
        EXPECT_EQ(p.p1, 1);
        EXPECT_EQ(p.p2, 254);  // 0 falls to 254
        EXPECT_EQ(p.p3, 99);
    }
}

TEST(SineFire, RisePassRunsUpwardsAndCoolsFromRow150) {
    std::vector<uint8_t> field(fire::kFieldSize, 0);
    field[64000] = 200;  // seed row, column 0: read for row 198, column 319
    fire::rise(field.data());
    EXPECT_EQ(field[320 * 198 + 319], 49);  // 200 / 4 - 1
    EXPECT_EQ(field[320 * 197 + 319], 11);  // already risen in the same pass: 49 / 4 - 1
    EXPECT_EQ(field[320 * 197 + 318], 11);
    EXPECT_EQ(field[320 * 198 + 318], 0);

    // Each byte reads the one above as it was before the pass: row 150 loses one, rows 149
    // up to 1 nothing.
    std::fill(field.begin(), field.end(), 0);
    field[320 * 149 + 10] = 40;
    field[320 * 0 + 50] = 100;
    fire::rise(field.data());
    EXPECT_EQ(field[320 * 150 + 10], 9);  // 40 / 4 - 1
    EXPECT_EQ(field[320 * 149 + 10], 2);  // 9 / 4
    EXPECT_EQ(field[320 * 149 + 9], 2);
    EXPECT_EQ(field[320 * 150 + 9], 0);   // never below 0
    EXPECT_EQ(field[320 * 1 + 50], 25);
    EXPECT_EQ(field[320 * 0 + 50], 100);  // row 0 is never computed
}

TEST(SineFire, RunsUntilFrameTick2500WithBlackBottomRowsAndALineAfter1000) {
    testing_support::RecordedMachine t;
    display::setVideoMode(0x13);
    uint32_t freeBefore = t.machine.heap.totalFree();
    int frames = 0, blackBottomFrames = 0, litTopBefore1000 = 0, litTopAfter1000 = 0;
    t.host.check = [&](const uint8_t* screen, const testing_support::FrameRecorder::Counts& c) {
        if (!display::tickTimer().running()) return;
        ++frames;
        blackBottomFrames += std::all_of(screen + 320 * 198, screen + 64000, [](uint8_t b) { return b == 0; });
        bool litTop = std::any_of(screen, screen + 320 * 100, [](uint8_t b) { return b != 0; });
        (c.frameTicks <= 1000 ? litTopBefore1000 : litTopAfter1000) += litTop;
    };
    display::RandomGenerator replica = display::randomGenerator();
    scenes::sineFire();

    EXPECT_EQ(blackBottomFrames, frames);
    EXPECT_EQ(litTopBefore1000, 0);  // the fire alone stays low; the line reaches the top half
    EXPECT_GT(litTopAfter1000, frames / 2);
    EXPECT_GT(t.host.ticks.back().frameTicks, 2500);
    EXPECT_LE(t.host.ticks.back().frameTicks, 2505);
    EXPECT_EQ(t.host.ticks.back().sceneTicks, 0);  // mode 2
    for (int i = 0; i < 640 * frames; ++i) replica.below(3);
    EXPECT_EQ(display::randomGenerator().seed, replica.seed);
    EXPECT_EQ(t.machine.heap.totalFree(), freeBefore);
    EXPECT_FALSE(display::tickTimer().running());
}
