// The start-up sine table and the table builder.
#include "display/sine_table.h"

#include <gtest/gtest.h>

TEST(SineTable, KnownEntriesAndTheRepeatedQuarter) {
    display::buildStartupSineTable();
    const auto& t = display::sineTable();
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[10], 8192);  // 30 degrees
    EXPECT_EQ(t[30], 16384);
    EXPECT_EQ(t[60], 0);
    EXPECT_EQ(t[90], -16384);
    EXPECT_EQ(t[1], 857);    // 16384 sin(3 degrees) = 857.47
    EXPECT_EQ(t[119], -857);
    for (int i = 0; i < 30; ++i) EXPECT_EQ(t[120 + i], t[i]) << i;
    EXPECT_EQ(t[149], t[29]);
}

TEST(SineTable, BuilderScalesAndOffsets) {
    int16_t t[6] = {};
    display::buildSineTable(t, 4, 100, 10);
    EXPECT_EQ(t[0], 10);
    EXPECT_EQ(t[1], 110);
    EXPECT_EQ(t[2], 10);
    EXPECT_EQ(t[3], -90);
    EXPECT_EQ(t[4], 0);  // nothing past the count
}
