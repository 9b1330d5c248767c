// The unchained mode through the VGA's ports: mode set-up, map mask and read map select,
// the latched copy, page flipping at the retrace and the planar scan-out.
#include "display/display_access.h"
#include "display/unchained_vga.h"
#include "test_machine.h"

#include <gtest/gtest.h>

#include <array>

using testing_support::TestMachine;
namespace un = display::unchained;

TEST(UnchainedVga, SetModeClearsAllPlanesAndSetsTheAddressing) {
    TestMachine t;
    auto& vga = t.machine.vga;
    display::setVideoMode(0x13);
    for (uint32_t i = 0; i < 65536; i += 7) vga.write(uint16_t(i), uint8_t(i | 1));  // chain-4 bytes
    un::setUnchainedMode();
    for (int p = 0; p < 4; ++p)
        for (uint32_t i = 0; i < 65536; ++i) ASSERT_EQ(vga.plane(p, i), 0) << p << " " << i;
    EXPECT_EQ(un::readRegister(un::kSequencerIndex, un::kSeqMemoryMode) & 0x0C, 0x04);
    EXPECT_EQ(un::readRegister(un::kSequencerIndex, un::kSeqMemoryMode) & 0x02, 0x02);  // other bits kept
    EXPECT_EQ(un::readRegister(un::kSequencerIndex, un::kSeqMapMask), 0x0F);
    EXPECT_EQ(un::readRegister(un::kCrtcIndex, un::kCrtcUnderline) & 0x40, 0);
    EXPECT_EQ(un::readRegister(un::kCrtcIndex, un::kCrtcModeControl), 0xE3);
    EXPECT_EQ(un::readRegister(un::kGraphicsIndex, un::kGcMode), 0x40);
    // A mode set puts every register back.
    display::setVideoMode(0x13);
    EXPECT_EQ(un::readRegister(un::kSequencerIndex, un::kSeqMemoryMode), 0x0E);
    EXPECT_EQ(un::readRegister(un::kCrtcIndex, un::kCrtcUnderline), 0x40);
    EXPECT_EQ(un::readRegister(un::kCrtcIndex, un::kCrtcModeControl), 0xA3);
}

TEST(UnchainedVga, MapMaskAndReadMapSelectAddressThePlanes) {
    TestMachine t;
    auto& vga = t.machine.vga;
    un::setUnchainedMode();
    un::setMapMask(0x05);  // planes 0 and 2
    un::writeVideo(1234, 0xAB);
    un::setMapMask(0x02);
    un::writeVideo(1234, 0xCD);
    const std::array<uint8_t, 4> expected = {0xAB, 0xCD, 0xAB, 0x00};
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(vga.plane(p, 1234), expected[p]) << p;
        un::writeRegister(un::kGraphicsIndex, un::kGcReadMapSelect, uint8_t(p));
        EXPECT_EQ(un::readVideo(1234), expected[p]) << p;
    }
    EXPECT_EQ(vga.plane(0, 1235), 0);  // one byte per plane, no chain-4 spreading
}

TEST(UnchainedVga, LatchedCopyMovesFourPlanesAndLeavesWriteModeZero) {
    TestMachine t;
    auto& vga = t.machine.vga;
    un::setUnchainedMode();
    constexpr uint16_t kSource = 42000;
    for (int p = 0; p < 4; ++p) {
        un::setMapMask(uint8_t(1 << p));
        for (uint16_t i = 0; i < un::kPageBytes; ++i) un::writeVideo(uint16_t(kSource + i), uint8_t(i * 7 + p * 61));
    }
    un::setMapMask(0x03);  // the copy enables all planes itself
    un::copyPageLatched(un::kPageBytes, kSource);
    for (int p = 0; p < 4; ++p)
        for (uint16_t i = 0; i < un::kPageBytes; ++i)
            ASSERT_EQ(vga.plane(p, un::kPageBytes + i), uint8_t(i * 7 + p * 61)) << p << " " << i;
    EXPECT_EQ(vga.plane(0, un::kPageBytes - 1), 0);
    EXPECT_EQ(vga.plane(0, 2 * un::kPageBytes), 0);
    EXPECT_EQ(un::readRegister(un::kGraphicsIndex, un::kGcMode), 0x40);
    // Write mode 0 again: each plane stores the written data, not the latches.
    un::readVideo(kSource);
    un::writeVideo(5, 0x77);
    for (int p = 0; p < 4; ++p) EXPECT_EQ(vga.plane(p, 5), 0x77);
}

TEST(UnchainedVga, ShowDrawPageTakesEffectAtTheRetrace) {
    TestMachine t;
    auto& vga = t.machine.vga;
    un::drawPage() = 0;
    un::setUnchainedMode();
    // Page 1 holds pixel (x, y) = x + y in plane x mod 4 at 16000 + 80 y + x div 4.
    for (int p = 0; p < 4; ++p) {
        un::setMapMask(uint8_t(1 << p));
        for (int y = 0; y < 200; ++y)
            for (int c = 0; c < 80; ++c) un::writeVideo(uint16_t(16000 + 80 * y + c), uint8_t(4 * c + p + y));
    }
    un::drawPage() = un::kPageBytes;
    un::showDrawPage();
    EXPECT_EQ(un::drawPage(), 0);
    EXPECT_EQ(vga.displayedStart(), 0);  // not before the retrace
    un::waitForVerticalRetrace();
    EXPECT_EQ(vga.displayedStart(), un::kPageBytes);
    std::vector<uint8_t> pixels(64000);
    vga.scanOut(pixels.data());
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) ASSERT_EQ(pixels[320 * y + x], uint8_t(x + y)) << x << "," << y;
    // Twice from page 0: back to page 0 for drawing, page 16000 on screen.
    un::showDrawPage();
    un::showDrawPage();
    un::waitForVerticalRetrace();
    EXPECT_EQ(un::drawPage(), 0);
    EXPECT_EQ(vga.displayedStart(), un::kPageBytes);
}

TEST(UnchainedVga, RetraceWaitStartsAtTheNextRetrace) {
    TestMachine t;
    un::waitForVerticalRetrace();
    int64_t first = t.machine.now();
    EXPECT_TRUE(t.machine.vga.inRetrace(first));
    un::waitForVerticalRetrace();  // called inside a retrace: waits for the next one
    EXPECT_NEAR(double(t.machine.now() - first), 1e9 / 70, 5000);
}
