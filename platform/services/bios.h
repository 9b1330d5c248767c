// BIOS services: video (interrupt 0x10: mode set, colour registers), keyboard (interrupt
// 0x16: read, test), and the system timer's own handler (interrupt 8), which counts the time
// of day in the BIOS data area at 18.2 Hz.
//
// Not modelled: other video functions (cursor, pages, fonts, reading colours), the keyboard's
// shift states and extended-keyboard functions beyond 0x10/0x11, the real-time clock.
#pragma once

#include "platform/machine/types.h"

#include <cstdint>

namespace platform {

class Machine;

class Bios {
public:
    static constexpr uint32_t kTickCountAddress = 0x46C;   // BIOS data area, 32-bit
    static constexpr uint32_t kTicksPerDay = 0x1800B0;

    explicit Bios(Machine& m) : m_(m) {}
    void install();

    void setTimeOfDay(uint32_t ticks);
    uint32_t timeOfDay() const;
    FarPtr timerHandler() const { return timerEntry_; }

private:
    void video(Regs& r);
    void keyboard(Regs& r);
    void timer(Regs& r);

    Machine& m_;
    FarPtr timerEntry_;
};

}  // namespace platform
