#include "module_files.h"

#include "player/loading/module.h"

#include <gtest/gtest.h>

namespace {

using namespace player;
using testing_support::ModuleMachine;

TEST(XmLoad, SmallSongLoads) {
    ModuleMachine m;
    ASSERT_EQ(m.load(xm_writer::writeXm(testing_support::smallSong())), 0) << loadMessage();
    EXPECT_TRUE(moduleLoaded());
    const Module& mod = currentModule();
    EXPECT_EQ(mod.sourceFormat, SourceFormat::Xm);
    EXPECT_EQ(mod.lastChannel, 3);
    EXPECT_EQ(mod.lastOrderIndex, 2);
    EXPECT_EQ(mod.sampleCount, 2);
    EXPECT_EQ(mod.sampleStorage, SampleStorage::Xms);
    EXPECT_EQ(mod.samples[1].storedLength, 2000u);
    EXPECT_EQ(mod.samples[0].loops, 1);
}

}  // namespace
