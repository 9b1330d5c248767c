// The XMS driver, reached as a program reaches it: interrupt 0x2F and far calls to its entry.
#include "test_machine.h"

#include <gtest/gtest.h>

#include <cstring>

using platform::FarPtr;
using platform::Regs;
using testing_support::TestMachine;

namespace {

platform::MachineConfig withExtended(uint32_t kilobytes) {
    auto c = TestMachine::defaults();
    c.extendedKilobytes = kilobytes;
    return c;
}

struct Xms {
    TestMachine& t;
    FarPtr entry;

    explicit Xms(TestMachine& machine) : t(machine) {
        Regs r;
        r.setAx(0x4300);
        t.machine.cpu.interrupt(0x2F, r);
        EXPECT_EQ(r.al(), 0x80);
        r.setAx(0x4310);
        t.machine.cpu.interrupt(0x2F, r);
        entry = {r.bx(), r.es};
    }

    Regs call(uint8_t function, uint16_t dx = 0) {
        Regs r;
        r.setAh(function);
        r.setDx(dx);
        r.setBl(0x55);
        t.machine.cpu.farCall(entry, r);
        return r;
    }

    uint16_t allocate(uint16_t kilobytes) {
        Regs r = call(0x09, kilobytes);
        EXPECT_EQ(r.ax(), 1);
        return r.dx();
    }

    // Writes the move request into the data segment and calls function 0Bh.
    Regs move(uint32_t length, uint16_t sourceHandle, uint32_t sourceOffset, uint16_t destHandle, uint32_t destOffset) {
        auto& mem = t.machine.memory;
        uint32_t at = uint32_t(platform::layout::kDataSegment) * 16 + 0x100;
        mem.write32(at, length);
        mem.write16(at + 4, sourceHandle);
        mem.write32(at + 6, sourceOffset);
        mem.write16(at + 10, destHandle);
        mem.write32(at + 12, destOffset);
        Regs r;
        r.setAh(0x0B);
        r.ds = platform::layout::kDataSegment;
        r.setSi(0x100);
        t.machine.cpu.farCall(entry, r);
        return r;
    }
};

uint32_t realMode(FarPtr p) { return p.packed(); }

}  // namespace

TEST(XmsServices, NoExtendedMemoryMeansNoDriver) {
    TestMachine t(TestMachine::quiet(), withExtended(0));
    Regs r;
    r.setAx(0x4300);
    t.machine.cpu.interrupt(0x2F, r);
    EXPECT_NE(r.al(), 0x80);
    EXPECT_FALSE(t.machine.xms.installed());
}

TEST(XmsServices, QueryAllocateLockFree) {
    TestMachine t(TestMachine::quiet(), withExtended(1024));
    Xms x(t);
    Regs q = x.call(0x05);
    EXPECT_EQ(q.ax(), 1);
    q = x.call(0x08);
    EXPECT_EQ(q.ax(), 1024);
    EXPECT_EQ(q.dx(), 1024);
    EXPECT_EQ(q.bl(), 0);

    uint16_t a = x.allocate(63);
    uint16_t b = x.allocate(900);
    EXPECT_NE(a, 0);
    EXPECT_NE(a, b);
    q = x.call(0x08);
    EXPECT_EQ(q.ax(), 61);
    EXPECT_EQ(q.dx(), 61);

    Regs r = x.call(0x09, 62);
    EXPECT_EQ(r.ax(), 0);
    EXPECT_EQ(r.bl(), 0xA0);

    r = x.call(0x0C, b);
    ASSERT_EQ(r.ax(), 1);
    uint32_t linear = (uint32_t(r.dx()) << 16) | r.bx();
    EXPECT_EQ(linear, platform::layout::kExtendedBase + 63 * 1024u);
    EXPECT_NE(t.machine.memory.flat(linear, 900 * 1024), nullptr);
    r = x.call(0x0A, b);
    EXPECT_EQ(r.ax(), 0);
    EXPECT_EQ(r.bl(), 0xAB);  // locked
    EXPECT_EQ(x.call(0x0D, b).ax(), 1);
    r = x.call(0x0D, b);
    EXPECT_EQ(r.ax(), 0);
    EXPECT_EQ(r.bl(), 0xAA);  // not locked
    EXPECT_EQ(x.call(0x0A, b).ax(), 1);
    EXPECT_EQ(x.call(0x0A, a).ax(), 1);
    r = x.call(0x0A, a);
    EXPECT_EQ(r.ax(), 0);
    EXPECT_EQ(r.bl(), 0xA2);  // no longer valid
    EXPECT_EQ(x.call(0x08).ax(), 1024);

    r = x.call(0x01);  // the high memory area is not offered
    EXPECT_EQ(r.ax(), 0);
    EXPECT_EQ(r.bl(), 0x80);
}

TEST(XmsServices, FreedSpaceIsReusedAndAllocationsDoNotOverlap) {
    TestMachine t(TestMachine::quiet(), withExtended(300));
    Xms x(t);
    uint16_t a = x.allocate(100), b = x.allocate(100), c = x.allocate(100);
    EXPECT_EQ(x.call(0x08).ax(), 0);
    EXPECT_EQ(x.call(0x08).bl(), 0xA0);
    x.call(0x0A, b);
    EXPECT_EQ(x.call(0x08).ax(), 100);
    uint16_t d = x.allocate(60);
    uint32_t la = 0, lc = 0, ld = 0;
    EXPECT_EQ(t.machine.xms.lock(a, la), platform::XmsError::None);
    EXPECT_EQ(t.machine.xms.lock(c, lc), platform::XmsError::None);
    EXPECT_EQ(t.machine.xms.lock(d, ld), platform::XmsError::None);
    EXPECT_GE(ld, la + 100 * 1024);
    EXPECT_LE(ld + 60 * 1024, lc);
}

TEST(XmsServices, HandlesRunOut) {
    TestMachine t(TestMachine::quiet(), withExtended(1024));
    Xms x(t);
    for (int i = 0; i < platform::XmsServices::kMaxHandles; ++i) x.allocate(1);
    Regs r = x.call(0x09, 1);
    EXPECT_EQ(r.ax(), 0);
    EXPECT_EQ(r.bl(), 0xA1);
    r = x.call(0x09, 0);  // a zero-size block still needs a handle
    EXPECT_EQ(r.bl(), 0xA1);
}

TEST(XmsServices, MovesBetweenConventionalMemoryAndBlocks) {
    TestMachine t(TestMachine::quiet(), withExtended(1024));
    Xms x(t);
    uint16_t h = x.allocate(63), other = x.allocate(63);
    auto& heap = t.machine.heap;
    FarPtr src = heap.allocate(64000), dst = heap.allocate(64000);
    for (int i = 0; i < 64000; ++i) heap.host(src)[i] = uint8_t(i * 7 + (i >> 8));
    std::memset(heap.host(dst), 0xEE, 64000);

    EXPECT_EQ(x.move(64000, 0, realMode(src), h, 0).ax(), 1);
    EXPECT_EQ(x.move(64000, 0, realMode(dst), other, 0).ax(), 1);  // fill the other block with 0xEE
    std::memset(heap.host(dst), 0, 64000);
    EXPECT_EQ(x.move(64000, h, 0, 0, realMode(dst)).ax(), 1);
    EXPECT_EQ(std::memcmp(heap.host(src), heap.host(dst), 64000), 0);

    // Block to block at an offset, and back to a real-mode address with a non-zero offset part.
    EXPECT_EQ(x.move(1000, h, 2000, other, 10).ax(), 1);
    FarPtr shifted{uint16_t(dst.offset + 6), dst.segment};
    EXPECT_EQ(x.move(1002, other, 8, 0, realMode(shifted)).ax(), 1);
    const uint8_t* d = heap.host(dst);
    EXPECT_EQ(d[6], 0xEE);
    EXPECT_EQ(d[7], 0xEE);
    EXPECT_EQ(std::memcmp(d + 8, heap.host(src) + 2000, 1000), 0);
}

TEST(XmsServices, MoveErrors) {
    TestMachine t(TestMachine::quiet(), withExtended(1024));
    Xms x(t);
    uint16_t h = x.allocate(1);
    FarPtr conv = t.machine.heap.allocate(4096);
    struct Case {
        uint32_t length;
        uint16_t sh;
        uint32_t so;
        uint16_t dh;
        uint32_t dof;
        uint8_t error;
    } cases[] = {
        {3, 0, realMode(conv), h, 0, 0xA7},              // odd length
        {2, 9, 0, h, 0, 0xA3},                           // unknown source handle
        {2, 0, realMode(conv), 9, 0, 0xA5},              // unknown destination handle
        {1026, h, 0, 0, realMode(conv), 0xA4},           // past the end of the source block
        {2, 0, realMode(conv), h, 1023, 0xA6},           // past the end of the destination block
        {32, 0, realMode({0xFFF8, 0xFFFF}), h, 0, 0xA4}, // past FFFF:FFFF
        {2, 0, realMode(conv), 0, realMode({0xFFFF, 0xFFFF}), 0xA6},
    };
    for (const Case& c : cases) {
        Regs r = x.move(c.length, c.sh, c.so, c.dh, c.dof);
        EXPECT_EQ(r.ax(), 0) << int(c.error);
        EXPECT_EQ(r.bl(), c.error);
    }
    EXPECT_EQ(x.move(0, 0, realMode(conv), h, 1024).ax(), 1);  // nothing to move
}

TEST(XmsServices, MoveIntoTheVideoWindow) {
    TestMachine t(TestMachine::quiet(), withExtended(1024));
    t.machine.vga.setMode(platform::video_mode::kGraphics);
    Xms x(t);
    uint16_t h = x.allocate(63);
    FarPtr src = t.machine.heap.allocate(64000);
    for (int i = 0; i < 64000; ++i) t.machine.heap.host(src)[i] = uint8_t(i / 250);
    x.move(64000, 0, realMode(src), h, 0);
    EXPECT_EQ(x.move(64000, h, 0, 0, realMode({0, 0xA000})).ax(), 1);
    std::vector<uint8_t> screen(64000);
    t.machine.vga.scanOut(screen.data());
    EXPECT_EQ(std::memcmp(screen.data(), t.machine.heap.host(src), 64000), 0);
}

TEST(XmsServices, OtherMultiplexFunctionsGoOn) {
    TestMachine t(TestMachine::quiet(), withExtended(64));
    Regs r;
    r.setAx(0x1600);  // not the driver's: answered by whatever was there before
    t.machine.cpu.interrupt(0x2F, r);
    EXPECT_EQ(r.ax(), 0x1600);
}
