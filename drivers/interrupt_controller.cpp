#include "drivers/interrupt_controller.h"

#include "drivers/sound_blaster_detection.h"
#include "platform/machine/machine.h"

namespace drivers {

namespace {

constexpr uint16_t kCommand1 = 0x20, kMask1 = 0x21, kCommand2 = 0xA0, kMask2 = 0xA1;
constexpr uint8_t kSpecificEoi = 0x60;
constexpr uint8_t kCascadeLine = 2;

}  // namespace

uint8_t vectorOfLine(uint8_t line) { return uint8_t(line < 8 ? line + 0x08 : line + 0x68); }

void hookSoundLine(uint8_t line, platform::FarPtr handler, platform::FarPtr& saved) {
    auto& m = platform::pc();
    const uint8_t v = vectorOfLine(line);
    platform::Regs r;
    r.setAx(uint16_t(0x3500 | v));
    m.cpu.interrupt(0x21, r);
    saved = {r.bx(), r.es};
    r = {};
    r.setAx(uint16_t(0x2500 | v));
    r.ds = handler.segment;
    r.setDx(handler.offset);
    m.cpu.interrupt(0x21, r);
    if (line < 8) {
        m.bus.out8(kMask1, uint8_t(m.bus.in8(kMask1) & ~(1 << line)));
    } else {
        m.bus.out8(kMask2, uint8_t(m.bus.in8(kMask2) & ~(1 << (line - 8))));
    }
}

void unhookSoundLine(uint8_t line, platform::FarPtr saved) {
    auto& m = platform::pc();
    platform::Regs r;
    r.setAx(uint16_t(0x2500 | vectorOfLine(line)));
    r.ds = saved.segment;
    r.setDx(saved.offset);
    m.cpu.interrupt(0x21, r);
    if (line < 8) {
        m.bus.out8(kMask1, uint8_t(m.bus.in8(kMask1) | (1 << line)));
    } else {
        m.bus.out8(kMask2, uint8_t(m.bus.in8(kMask2) | (1 << (line - 8))));
    }
}

void endOfInterrupt(uint8_t line) {
    if (!soundCard().ready) return;
    auto& bus = platform::pc().bus;
    if (line >= 8) {
        bus.out8(kCommand2, uint8_t(kSpecificEoi + (line - 8)));
        bus.out8(kCommand1, uint8_t(kSpecificEoi + kCascadeLine));
    } else {
        bus.out8(kCommand1, uint8_t(kSpecificEoi + line));
    }
}

}  // namespace drivers
