#include "platform/services/bios.h"

#include "platform/machine/machine.h"

namespace platform {

void Bios::install() {
    Cpu& cpu = m_.cpu;
    cpu.setVector(0x10, cpu.defineEntry(layout::kBiosCodeSegment, [this](Regs& r) { video(r); }));
    cpu.setVector(0x16, cpu.defineEntry(layout::kBiosCodeSegment, [this](Regs& r) { keyboard(r); }));
    timerEntry_ = cpu.defineEntry(layout::kBiosCodeSegment, [this](Regs& r) { timer(r); });
    cpu.setVector(0x08, timerEntry_);
}

void Bios::setTimeOfDay(uint32_t ticks) { m_.memory.write32(kTickCountAddress, ticks % kTicksPerDay); }

uint32_t Bios::timeOfDay() const { return m_.memory.read32(kTickCountAddress); }

void Bios::video(Regs& r) {
    if (r.ah() == 0x00) {
        uint8_t mode = r.al() & 0x7F;
        m_.vga.setMode(mode);
        if (mode != video_mode::kGraphics) m_.text.clear();
        m_.host.videoModeSet(mode);
        return;
    }
    if (r.ax() == 0x1010) {
        m_.vga.dac().setEntry(uint8_t(r.bx()), r.dh(), r.ch(), r.cl());
        return;
    }
    if (r.ax() == 0x1012) {
        // The table is read through ES with the offset wrapping inside the segment.
        auto component = [&](uint32_t k) { return m_.memory.read8(FarPtr{uint16_t(r.dx() + k), r.es}.linear()); };
        for (uint32_t i = 0; i < r.cx(); ++i) {
            uint32_t index = r.bx() + i;
            if (index > 255) break;
            m_.vga.dac().setEntry(uint8_t(index), component(i * 3), component(i * 3 + 1), component(i * 3 + 2));
        }
        return;
    }
    if (r.ah() == 0x0F) {
        r.setAl(m_.vga.graphicsMode() ? video_mode::kGraphics : video_mode::kText);
        r.setAh(m_.vga.graphicsMode() ? 40 : 80);
    }
}

void Bios::keyboard(Regs& r) {
    uint8_t f = r.ah();
    if (f == 0x00 || f == 0x10) {
        m_.waitForKey();
        r.setAx(*m_.keyboard.pop());
        return;
    }
    if (f == 0x01 || f == 0x11) {
        m_.sync();
        auto k = m_.keyboard.peek();
        r.zero = !k.has_value();
        if (k) r.setAx(*k);
    }
}

// The system's timer handler: counts the time of day, wraps at midnight, ends the interrupt.
void Bios::timer(Regs&) {
    uint32_t t = timeOfDay() + 1;
    if (t >= kTicksPerDay) {
        t = 0;
        m_.memory.write8(0x470, 1);
    }
    m_.memory.write32(kTickCountAddress, t);
    m_.bus.out8(0x20, 0x20);
}

}  // namespace platform
