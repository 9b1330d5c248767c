#include "drivers/xms_driver.h"
#include "module_checks.h"
#include "module_files.h"
#include "player/loading/module.h"

#include <gtest/gtest.h>

namespace {

using testing_support::ModuleMachine;
using testing_support::TestMachine;

TEST(XmsProgramSide, DetectAllocateLockFree) {
    TestMachine m;
    ASSERT_TRUE(drivers::xmsDetect());
    uint16_t free = drivers::xmsLargestFreeKilobytes();
    EXPECT_EQ(free, 16384);
    uint16_t handle = drivers::xmsAllocate(100);
    ASSERT_NE(handle, 0);
    EXPECT_EQ(drivers::xmsLargestFreeKilobytes(), 16284);
    uint32_t address = drivers::xmsLock(handle);
    EXPECT_GE(address, platform::layout::kExtendedBase);
    drivers::xmsUnlock(handle);
    drivers::xmsFree(handle);
    EXPECT_EQ(m.machine.xms.handlesInUse(), 0);
    EXPECT_EQ(drivers::xmsAllocate(60000), 0);  // more than there is
    EXPECT_EQ(drivers::xmsErrorByte(), 0xA0);
}

TEST(XmsProgramSide, NoDriverWithoutExtendedMemory) {
    auto config = TestMachine::defaults();
    config.extendedKilobytes = 0;
    TestMachine m(TestMachine::quiet(), config);
    EXPECT_FALSE(drivers::xmsDetect());
    EXPECT_EQ(drivers::xmsLargestFreeKilobytes(), 0);
}

TEST(XmsProgramSide, CopyNeedsFlatModeAndMovesEveryByte) {
    TestMachine m;
    drivers::xmsDetect();
    uint32_t address = drivers::xmsLock(drivers::xmsAllocate(4));
    platform::FarPtr source = m.machine.heap.allocate(16);
    for (int i = 0; i < 7; ++i) m.machine.memory.at(source)[i] = uint8_t(i + 1);
    EXPECT_EQ(drivers::copyToExtended(source, address, 7), 1);  // no 4 GB limit yet
    EXPECT_EQ(drivers::flatMemory(address, 7), nullptr);
    drivers::enterFlatRealMode();
    EXPECT_EQ(m.machine.cpu.cr0 & 1, 0u);  // back in real mode
    ASSERT_EQ(drivers::copyToExtended(source, address, 7), 0);
    const uint8_t* to = drivers::flatMemory(address, 8);
    EXPECT_EQ(std::vector<uint8_t>(to, to + 8), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 0}));
    EXPECT_EQ(drivers::copyToExtended(source, 0xFFFFFFF0u, 7), 1);  // not memory
}

TEST(XmsProgramSide, FlatModeIsRefusedUnderAMonitor) {
    auto config = TestMachine::defaults();
    config.virtual86 = true;
    TestMachine m(TestMachine::quiet(), config);
    EXPECT_TRUE(drivers::processorInProtectedMode());
    drivers::enterFlatRealMode();
    EXPECT_FALSE(drivers::flatRealModeActive());
}

// The query promised enough memory, but no handle is left: the samples go elsewhere.
TEST(XmsProgramSide, FailedAllocationCountsAsUnavailable) {
    ModuleMachine m;
    drivers::xmsDetect();
    while (drivers::xmsAllocate(1) != 0) {
    }
    ASSERT_EQ(m.load(xm_writer::writeXm(testing_support::smallSong())), player::LoadError::None);
    EXPECT_EQ(player::currentModule().sampleStorage, player::SampleStorage::Ems);
    EXPECT_EQ(player::loadMessage(), "");
    EXPECT_EQ(testing_support::checkUsableModule(), "");
}

}  // namespace
