// The Lissajous dots: colours, the 16-bit wrap of the pixel address, the two stretches.
#include "display/display_access.h"
#include "display/tick_timer.h"
#include "frame_recorder.h"
#include "scenes/lissajous_dots.h"
#include "scenes/scenes.h"

#include <gtest/gtest.h>

#include <vector>

namespace dots = scenes::lissajous_dots;

// The expected values follow 32 + k / 10 with an exact half going up. Dot 5 gives 32.5 and must
// become 33; rounding halves to even would give 32 there, while dots 15 and 215 come out the same
// either way.
TEST(LissajousDots, ColourRampRoundsHalvesUp) {
    const std::pair<int, int> cases[] = {{0, 32}, {4, 32}, {5, 33}, {14, 33}, {15, 34}, {214, 53}, {215, 54}, {219, 54}};
    for (auto [k, colour] : cases) EXPECT_EQ(dots::dotColour(k), colour) << "dot " << k;
}

TEST(LissajousDots, RowsBelowTheScreenWrapToTheTop) {
    struct Case {
        int16_t column, row;
        int expected;  // byte written, or -1 for none
    };
    const Case cases[] = {
        {100, 199, 320 * 199 + 100},
        {100, 200, -1},           // 64100: past the FrameBuffer
        {239, 204, -1},           // 65519
        {100, 205, 164},          // 65700 - 65536: row 0, column 164
        {240, 280, 320 * 75 + 304},
    };
    for (const Case& c : cases) {
        // With the 64000 bytes of a 320 by 200 screen this makes 65536 bytes, one for each 16-bit
        // address, so a wrapped address cannot leave the vector.
        std::vector<uint8_t> frame(display::kFrameBufferSize + 1536, 0);  // room past the buffer, to see stray writes
        dots::plotDot(frame.data(), c.column, c.row, 40);
        std::vector<uint8_t> expected(frame.size(), 0);
        if (c.expected >= 0) expected[c.expected] = 40;
        EXPECT_EQ(frame, expected) << "column " << c.column << " row " << c.row;
    }
}

TEST(LissajousDots, TwoStretchesOf900TicksAndTheMemoryComesBack) {
    testing_support::RecordedMachine t;
    display::setVideoMode(0x13);
    // Palette and free heap are read after the mode change, so they are the state the scene finds
    // and has to leave behind.
    auto paletteBefore = t.machine.vga.dac().colours();
    uint32_t freeBefore = t.machine.heap.totalFree();
    bool topRowsUsed = false;
    t.host.check = [&](const uint8_t* screen, const auto&) {
        for (int i = 0; i < 320 * 80; ++i) topRowsUsed |= screen[i] != 0;  // only wrapped dots reach rows 0..79
    };
    scenes::lissajousDots();

    const auto& ticks = t.host.ticks;
    std::vector<int32_t> beforeRestart;
    // A fall in sceneTicks marks a restart of the count, so exactly one fall means two stretches.
    // The count just before it and the final one must both lie in 901 to 905.
    for (size_t i = 1; i < ticks.size(); ++i)
        if (ticks[i].sceneTicks < ticks[i - 1].sceneTicks) beforeRestart.push_back(ticks[i - 1].sceneTicks);
    ASSERT_EQ(beforeRestart.size(), 1u);
    EXPECT_GT(beforeRestart[0], 900);
    EXPECT_LE(beforeRestart[0], 905);
    EXPECT_GT(ticks.back().sceneTicks, 900);
    EXPECT_LE(ticks.back().sceneTicks, 905);
    EXPECT_TRUE(topRowsUsed);
    EXPECT_EQ(t.machine.vga.dac().colours(), paletteBefore);
    EXPECT_EQ(t.machine.heap.totalFree(), freeBefore);
    EXPECT_FALSE(display::tickTimer().running());
}
