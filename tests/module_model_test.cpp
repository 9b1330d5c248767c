#include "player/loading/module.h"
#include "test_machine.h"

#include <gtest/gtest.h>

namespace {

using namespace player;

TEST(ModuleModel, PeriodTableOctavesHalveAndBoundsAreItsEnds) {
    for (int n = 12; n < kNoteCount; ++n) {
        // Each octave halves the period (the table rounds, so allow one unit).
        EXPECT_NEAR(kPeriodTable[n], kPeriodTable[n - 12] / 2.0, 1.0) << n;
    }
    EXPECT_EQ(kPeriodTable.front(), kHighestPeriod);
    EXPECT_EQ(kPeriodTable.back(), kLowestPeriod);
    EXPECT_EQ(kPeriodTable[36], 3424);  // MOD period 856
}

TEST(ModuleModel, LinearFrequencyTableEnds) {
    EXPECT_EQ(linearFrequency(0), 535232u);
    EXPECT_EQ(linearFrequency(768), 267616u);  // one octave lower
    EXPECT_EQ(linearFrequency(4608 - 0), 8363u);
}

TEST(ModuleModel, NewMachineStartsWithEmptyModule) {
    {
        testing_support::TestMachine m;
        currentModule().sampleCount = 5;
        playerError() = LoadError::SampleMemory;
    }
    testing_support::TestMachine m;
    EXPECT_EQ(currentModule().sampleCount, 0);
    EXPECT_EQ(playerError(), player::LoadError::None);
}

}  // namespace
