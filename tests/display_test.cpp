// The tick timer, the random stream and the display operations the scenes share.
#include "display/display_access.h"
#include "display/random_generator.h"
#include "display/tick_timer.h"
#include "platform/machine/key_codes.h"
#include "test_machine.h"

#include <gtest/gtest.h>

using testing_support::TestMachine;

TEST(TickTimer, RestartKeepsTheSystemHandlerAndStopPutsItBack) {
    TestMachine t;
    auto& timer = display::tickTimer();
    platform::FarPtr system = t.machine.cpu.vector(8);
    timer.stop();  // not running: nothing happens
    EXPECT_EQ(t.machine.cpu.vector(8), system);
    timer.start(1);
    timer.start(1);
    EXPECT_NE(t.machine.cpu.vector(8), system);
    EXPECT_EQ(t.machine.pit.divisor(), 0x1234u);
    EXPECT_EQ(timer.savedSystemVector(), system);
    timer.stop();
    timer.stop();
    EXPECT_EQ(t.machine.cpu.vector(8), system);
    EXPECT_EQ(t.machine.pit.divisor(), 65536u);
    EXPECT_EQ(t.machine.pit.controlWord(), 0x36);
}

TEST(TickTimer, ModesCountTheirCounters) {
    TestMachine t;
    auto& timer = display::tickTimer();
    auto& c = display::tickCounter();
    uint32_t timeOfDay = t.machine.bios.timeOfDay();
    timer.start(1);
    t.machine.advanceTo(t.machine.now() + platform::kNanosPerSecond);
    EXPECT_EQ(c.frameTicks.load(), 256);
    EXPECT_EQ(c.sceneTicks.load(), 256);
    EXPECT_EQ(t.machine.bios.timeOfDay(), timeOfDay);  // the system's handler is not called
    timer.start(2);
    EXPECT_EQ(c.frameTicks.load(), 0);
    t.machine.advanceTo(t.machine.now() + platform::kNanosPerSecond / 2);
    EXPECT_EQ(c.sceneTicks.load(), 0);
    EXPECT_EQ(c.frameTicks.load(), 128);
    timer.stop();
    EXPECT_EQ(c.frameTicks.load(), 128);  // stop keeps the counts
}

TEST(RandomGenerator, StreamFromSeedZero) {
    TestMachine t;
    auto& g = display::randomGenerator();
    EXPECT_EQ(g.seed, 0u);
    // seed 1, then 134775814, then 134775814 * 134775813 + 1 mod 2^32.
    EXPECT_EQ(g.below(100), 0);
    EXPECT_EQ(g.seed, 1u);
    EXPECT_EQ(g.below(65535), uint16_t((uint64_t(134775814u) * 65535) >> 32));
    uint32_t third = 134775814u * 134775813u + 1u;
    EXPECT_EQ(g.below(1), 0);
    EXPECT_EQ(g.seed, third);
    for (int i = 0; i < 1000; ++i) EXPECT_LT(g.below(7), 7);
}

TEST(RandomGenerator, SeedFromTheClock) {
    TestMachine t;
    // 01:02:03.00 and a bit.
    t.machine.bios.setTimeOfDay(uint32_t((3600 + 120 + 3) * 1193182ull / 65536 + 1));
    display::randomGenerator().seedFromClock();
    uint32_t s = display::randomGenerator().seed;
    EXPECT_EQ(s & 0xFFFF, 0x0102u);
    EXPECT_EQ(s >> 24, 3u);
}

TEST(DisplayAccess, PaletteEntryAndRetraceWait) {
    TestMachine t;
    display::setVideoMode(0x13);
    auto before = t.machine.vga.dac().colours();
    display::setPaletteEntry(255, 63, 63, 63);
    auto after = t.machine.vga.dac().colours();
    for (int i = 0; i < 765; ++i) ASSERT_EQ(after[i], before[i]) << i;
    EXPECT_EQ(after[765], 63);
    // Called inside a retrace, the wait ends at the start of the next one.
    ASSERT_TRUE(t.machine.vga.inRetrace(t.machine.now()));
    int64_t start = t.machine.now();
    display::waitForVerticalRetrace();
    EXPECT_GE(t.machine.now(), start + platform::kNanosPerSecond / 70 - 20'000);
    EXPECT_TRUE(t.machine.vga.inRetrace(t.machine.now()));
}

TEST(DisplayAccess, ReadKeyGivesZeroThenTheScanCode) {
    TestMachine t;
    t.machine.keyboard.push(platform::extendedKey(platform::kScanUp));
    t.machine.keyboard.push('x');
    EXPECT_TRUE(display::keyWaiting());
    EXPECT_EQ(display::readKey(), 0);
    EXPECT_EQ(display::readKey(), char(platform::kScanUp));
    EXPECT_EQ(display::readKey(), 'x');
    EXPECT_FALSE(display::keyWaiting());
}
