#include "display/display_access.h"

#include "drivers/keyboard.h"
#include "platform/machine/machine.h"

#include <cstring>

namespace display {

namespace {

constexpr uint16_t kDacWriteIndex = 0x3C8, kDacData = 0x3C9, kInputStatus1 = 0x3DA;
constexpr uint8_t kVerticalRetrace = 0x08;

// The console's state: the text attribute.
struct Console {
    uint8_t attribute = 0x07;
};

Console& console() { return platform::programUnit<Console>(); }

}  // namespace

void setVideoMode(uint8_t mode) {
    platform::Regs r;
    r.setAx(mode);
    platform::pc().cpu.interrupt(0x10, r);
}

void setPaletteEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
    auto& bus = platform::pc().bus;
    bus.out8(kDacWriteIndex, index);
    bus.out8(kDacData, red);
    bus.out8(kDacData, green);
    bus.out8(kDacData, blue);
}

void loadPalette(const uint8_t* palette) {
    auto& bus = platform::pc().bus;
    bus.out8(kDacWriteIndex, 0);
    for (int i = 0; i < 768; ++i) bus.out8(kDacData, palette[i]);
}

void setColourThroughBios(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
    platform::Regs r;
    r.setAx(0x1010);
    r.setBx(index);
    r.setDh(red);
    r.setCh(green);
    r.setCl(blue);
    platform::pc().cpu.interrupt(0x10, r);
}

void waitForVerticalRetrace() {
    auto& bus = platform::pc().bus;
    while (bus.in8(kInputStatus1) & kVerticalRetrace) {}
    while (!(bus.in8(kInputStatus1) & kVerticalRetrace)) {}
}

void presentFrameBuffer(const uint8_t* frameBuffer) {
    auto& m = platform::pc();
    m.vga.writeBlock(0, frameBuffer, kFrameBufferSize);
    m.waitForRefresh();
}

bool keyWaiting() { return drivers::keyWaiting(); }

char readKey() { return drivers::readKey(); }

void waitMilliseconds(uint16_t n) { platform::pc().wait(int64_t(n) * 1'000'000); }

void textColour(uint8_t colour) {
    Console& c = console();
    c.attribute = uint8_t((c.attribute & 0x70) | (colour & 0x0F));
}

void textBackground(uint8_t colour) {
    Console& c = console();
    c.attribute = uint8_t((c.attribute & 0x0F) | ((colour & 0x07) << 4));
}

void writeText(std::string_view s) { platform::pc().text.write(s, console().attribute); }

void writeLineEnd() { platform::pc().text.write("\r\n", console().attribute); }

void endProgram() { platform::pc().dos.halt(0); }

}  // namespace display
