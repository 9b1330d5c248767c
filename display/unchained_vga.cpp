#include "display/unchained_vga.h"

#include "display/display_access.h"
#include "platform/machine/machine.h"

namespace display::unchained {

namespace {

constexpr uint8_t kMemoryModeChain4 = 0x08, kMemoryModeOddEvenOff = 0x04;
constexpr uint8_t kUnderlineDoubleWord = 0x40, kModeControlByteMode = 0x40;
constexpr uint8_t kStatusVerticalRetrace = 0x08;
constexpr uint32_t kWindowBytes = 0x10000;

struct UnchainedState {
    uint16_t drawPage = 0;
};

UnchainedState& state() { return platform::programUnit<UnchainedState>(); }

}  // namespace

uint8_t readRegister(uint16_t indexPort, uint8_t index) {
    auto& bus = platform::pc().bus;
    bus.out8(indexPort, index);
    return bus.in8(uint16_t(indexPort + 1));
}

void writeRegister(uint16_t indexPort, uint8_t index, uint8_t value) {
    auto& bus = platform::pc().bus;
    bus.out8(indexPort, index);
    bus.out8(uint16_t(indexPort + 1), value);
}

void modifyRegister(uint16_t indexPort, uint8_t index, uint8_t clear, uint8_t set) {
    auto& bus = platform::pc().bus;
    bus.out8(indexPort, index);
    uint8_t value = bus.in8(uint16_t(indexPort + 1));
    bus.out8(uint16_t(indexPort + 1), uint8_t((value & ~clear) | set));
}

uint8_t readVideo(uint16_t offset) { return platform::pc().vga.read(offset); }

void writeVideo(uint16_t offset, uint8_t value) { platform::pc().vga.write(offset, value); }

uint16_t& drawPage() { return state().drawPage; }

void setUnchainedMode() {
    setVideoMode(kGraphicsMode);
    modifyRegister(kSequencerIndex, kSeqMemoryMode, kMemoryModeChain4, kMemoryModeOddEvenOff);
    setMapMask(kAllPlanes);
    auto& vga = platform::pc().vga;
    for (uint32_t offset = 0; offset < kWindowBytes; ++offset) vga.write(uint16_t(offset), 0);
    modifyRegister(kCrtcIndex, kCrtcUnderline, kUnderlineDoubleWord, 0);
    modifyRegister(kCrtcIndex, kCrtcModeControl, 0, kModeControlByteMode);
}

void showDrawPage() {
    uint16_t& page = drawPage();
    writeRegister(kCrtcIndex, kCrtcStartHigh, uint8_t(page >> 8));
    writeRegister(kCrtcIndex, kCrtcStartLow, uint8_t(page & 0xFF));
    page = page == kPageBytes ? 0 : kPageBytes;
}

void waitForVerticalRetrace() {
    auto& bus = platform::pc().bus;
    while (bus.in8(kInputStatus1) & kStatusVerticalRetrace) {}
    while (!(bus.in8(kInputStatus1) & kStatusVerticalRetrace)) {}
}

void copyPageLatched(uint16_t destination, uint16_t source) {
    setMapMask(kAllPlanes);
    writeRegister(kGraphicsIndex, kGcMode, kGcWriteMode1);
    auto& vga = platform::pc().vga;
    for (uint16_t i = 0; i < kPageBytes; ++i) {
        uint8_t latched = vga.read(uint16_t(source + i));
        vga.write(uint16_t(destination + i), latched);
    }
    writeRegister(kGraphicsIndex, kGcMode, kGcWriteMode0);
}

}  // namespace display::unchained
