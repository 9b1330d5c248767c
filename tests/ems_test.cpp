#include "drivers/ems_driver.h"
#include "platform/services/ems_services.h"
#include "test_machine.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using platform::Regs;
using testing_support::TestMachine;

platform::MachineConfig withEms(uint32_t kilobytes) {
    auto c = TestMachine::defaults();
    c.expandedKilobytes = kilobytes;
    return c;
}

Regs ems(uint16_t ax, uint16_t bx = 0, uint16_t dx = 0) {
    Regs r;
    r.setAx(ax);
    r.setBx(bx);
    r.setDx(dx);
    platform::pc().cpu.interrupt(0x67, r);
    return r;
}

TEST(EmsDevice, NameAtOffsetTenOfTheVectorSegment) {
    TestMachine m(TestMachine::quiet(), withEms(1024));
    platform::FarPtr v = m.machine.cpu.vector(0x67);
    EXPECT_EQ(v.segment, platform::layout::kEmsDriverSegment);
    EXPECT_EQ(0, std::memcmp(m.machine.memory.linear(v.segment * 16u + 10), "EMMXXXX0", 8));
    EXPECT_EQ(ems(0x4000).ah(), 0);
    EXPECT_EQ(ems(0x4100).bx(), platform::layout::kEmsPageFrameSegment);
    Regs counts = ems(0x4200);
    EXPECT_EQ(counts.bx(), 64);
    EXPECT_EQ(counts.dx(), 64);
    Regs save = ems(0x4E03);
    EXPECT_EQ(save.ah(), 0);
    EXPECT_GT(save.al(), 0);
    EXPECT_EQ(ems(0x4E00).ah(), 0x8F);
    EXPECT_EQ(ems(0x5A00).ah(), 0x84);
}

TEST(EmsDevice, NoDriverWithoutExpandedMemory) {
    TestMachine m(TestMachine::quiet(), withEms(0));
    EXPECT_FALSE(m.machine.ems.installed());
    platform::FarPtr v = m.machine.cpu.vector(0x67);
    EXPECT_NE(0, std::memcmp(m.machine.memory.linear(v.segment * 16u + 10), "EMMXXXX0", 8));
}

TEST(EmsDevice, AllocationErrorCodes) {
    TestMachine m(TestMachine::quiet(), withEms(128));  // 8 pages
    EXPECT_EQ(ems(0x4300, 0).ah(), 0x89);
    EXPECT_EQ(ems(0x4300, 9).ah(), 0x87);
    Regs first = ems(0x4300, 6);
    ASSERT_EQ(first.ah(), 0);
    EXPECT_EQ(ems(0x4300, 3).ah(), 0x88);
    EXPECT_EQ(ems(0x4200).bx(), 2);
    EXPECT_EQ(ems(0x4500, 0, first.dx()).ah(), 0);
    EXPECT_EQ(ems(0x4500, 0, first.dx()).ah(), 0x83);
    EXPECT_EQ(ems(0x4200).bx(), 8);
}

TEST(EmsDevice, MappingKeepsEachPagesBytes) {
    TestMachine m(TestMachine::quiet(), withEms(256));
    uint16_t h = ems(0x4300, 8).dx();
    uint8_t* frame = m.machine.memory.linear(0xE0000);
    ASSERT_EQ(ems(0x4400, 0, h).ah(), 0);
    frame[5] = 0xAA;
    ASSERT_EQ(ems(0x4400, 1, h).ah(), 0);  // logical 1 replaces logical 0 in physical 0
    EXPECT_EQ(frame[5], 0);
    frame[5] = 0xBB;
    ASSERT_EQ(ems(0x4403, 0, h).ah(), 0);  // logical 0 into physical 3
    EXPECT_EQ(frame[3 * 16384 + 5], 0xAA);
    ASSERT_EQ(ems(0x4400, 1, h).ah(), 0);  // same mapping again: frame untouched
    EXPECT_EQ(frame[5], 0xBB);
    EXPECT_EQ(ems(0x4404, 0, h).ah(), 0x8B);
    EXPECT_EQ(ems(0x4400, 8, h).ah(), 0x8A);
    EXPECT_EQ(ems(0x4400, 0, 77).ah(), 0x83);
}

// ---- The player's allocator --------------------------------------------------------------

struct EmsAllocator : ::testing::Test {
    TestMachine m{TestMachine::quiet(), withEms(1024)};
    void SetUp() override {
        bool present = false;
        ASSERT_EQ(drivers::emsDetect(present), 0);
        ASSERT_TRUE(present);
    }
    drivers::EmsArea area(uint16_t n) {
        drivers::EmsArea a;
        EXPECT_EQ(drivers::emsAllocateArea(n, a), 0);
        return a;
    }
};

TEST_F(EmsAllocator, PacksSamplesIntoBlocksFirstFit) {
    auto a = area(20512), b = area(30512), c = area(40512);
    EXPECT_EQ(drivers::emsBlockCount(), 2);
    EXPECT_EQ(drivers::emsAreaInfo(a).offset, 0);
    EXPECT_EQ(drivers::emsAreaInfo(b).offset, 20512);
    EXPECT_EQ(drivers::emsAreaInfo(c).offset, 0);
    EXPECT_NE(drivers::emsAreaInfo(a).handle, drivers::emsAreaInfo(c).handle);
    EXPECT_EQ(drivers::emsAreaInfo(a).handle, drivers::emsAreaInfo(b).handle);
}

TEST_F(EmsAllocator, FreeingMiddleThenFirstMergesAndSplitReusesIt) {
    auto a = area(1000), b = area(2000), c = area(3000);
    drivers::emsFreeArea(b);
    EXPECT_FALSE(drivers::emsAreaAt(0, 1).inUse);
    drivers::emsFreeArea(a);
    ASSERT_EQ(drivers::emsAreaCount(0), 2);
    EXPECT_EQ(drivers::emsAreaAt(0, 0).offset, 0);
    EXPECT_EQ(drivers::emsAreaAt(0, 0).size, 3000);
    EXPECT_FALSE(drivers::emsAreaAt(0, 0).inUse);
    // A smaller request splits the free area.
    auto d = area(500);
    EXPECT_EQ(drivers::emsAreaInfo(d).offset, 0);
    ASSERT_EQ(drivers::emsAreaCount(0), 3);
    EXPECT_EQ(drivers::emsAreaAt(0, 1).offset, 500);
    EXPECT_EQ(drivers::emsAreaAt(0, 1).size, 2500);
    (void)c;
}

TEST_F(EmsAllocator, EmptyBlockGivesItsHandleBack) {
    uint16_t freeBefore = 0, total = 0;
    drivers::emsFreePageCount(freeBefore, total);
    uint32_t heapBefore = m.machine.heap.totalFree();
    auto a = area(100), b = area(200);
    EXPECT_EQ(m.machine.ems.handlesInUse(), 1);
    drivers::emsFreeArea(b);  // the last area: unlinked
    EXPECT_EQ(drivers::emsAreaCount(0), 1);
    drivers::emsFreeArea(a);
    EXPECT_EQ(drivers::emsBlockCount(), 0);
    EXPECT_EQ(m.machine.ems.handlesInUse(), 0);
    EXPECT_EQ(m.machine.heap.totalFree(), heapBefore);
}

TEST_F(EmsAllocator, FreeAllReleasesEverythingAndIsHarmlessTwice) {
    uint32_t heapBeforeAreas = m.machine.heap.totalFree();
    for (int i = 0; i < 10; ++i) area(uint16_t(20000 + i));
    EXPECT_GT(m.machine.ems.handlesInUse(), 1);
    drivers::emsFreeAll();
    EXPECT_EQ(m.machine.ems.handlesInUse(), 0);
    EXPECT_GT(m.machine.heap.totalFree(), heapBeforeAreas);  // the save area too
    uint32_t after = m.machine.heap.totalFree();
    drivers::emsFreeAll();
    EXPECT_EQ(m.machine.heap.totalFree(), after);
}

TEST_F(EmsAllocator, AreaEndingAtTheBlockEndMapsPageThree) {
    auto a = area(32768), b = area(32768);
    platform::FarPtr where;
    ASSERT_EQ(drivers::emsMapArea(b, where), 0);
    EXPECT_EQ(where.segment, platform::layout::kEmsPageFrameSegment);
    EXPECT_EQ(where.offset, 32768);
    m.machine.memory.at(where)[32767] = 7;  // last byte of the block, in physical page 3
    ASSERT_EQ(drivers::emsMapArea(a, where), 0);
    EXPECT_EQ(m.machine.memory.at(where)[65535], 7);  // pages 0..2 remapped, 3 kept
}

TEST(EmsDetection, AbsentDriverTakesNoMemory) {
    TestMachine m(TestMachine::quiet(), withEms(0));
    uint32_t before = m.machine.heap.totalFree();
    bool present = true;
    EXPECT_EQ(drivers::emsDetect(present), 0);
    EXPECT_FALSE(present);
    EXPECT_EQ(m.machine.heap.totalFree(), before);
}

TEST(EmsDetection, FullBlockIsNotReused) {
    TestMachine m(TestMachine::quiet(), withEms(1024));
    bool present = false;
    drivers::emsDetect(present);
    drivers::EmsArea a, b;
    ASSERT_EQ(drivers::emsAllocateArea(65000, a), 0);
    ASSERT_EQ(drivers::emsAllocateArea(536, b), 0);
    EXPECT_EQ(drivers::emsBlockCount(), 1);
    drivers::EmsArea c;
    ASSERT_EQ(drivers::emsAllocateArea(1, c), 0);
    EXPECT_EQ(drivers::emsBlockCount(), 2);
}

TEST(EmsDetection, AllocationFailsWhenTheDriverIsFull) {
    TestMachine m(TestMachine::quiet(), withEms(64));  // one block
    bool present = false;
    drivers::emsDetect(present);
    drivers::EmsArea a, b;
    ASSERT_EQ(drivers::emsAllocateArea(40000, a), 0);
    EXPECT_EQ(drivers::emsAllocateArea(40000, b), 1);
    EXPECT_EQ(drivers::emsBlockCount(), 1);
}

}  // namespace
