#include "drivers/keyboard.h"

#include "platform/machine/machine.h"

#include <cstdint>

namespace drivers {

namespace {

// A scan code left over from an extended key, read by the next readKey.
struct Keyboard {
    uint8_t pendingScan = 0;
};

Keyboard& keyboard() { return platform::programUnit<Keyboard>(); }

}  // namespace

bool keyWaiting() {
    platform::Regs r;
    r.setAh(0x01);
    platform::pc().cpu.interrupt(0x16, r);
    return !r.zero;
}

char readKey() {
    Keyboard& k = keyboard();
    if (k.pendingScan) {
        char scan = char(k.pendingScan);
        k.pendingScan = 0;
        return scan;
    }
    platform::Regs r;
    r.setAh(0x00);
    platform::pc().cpu.interrupt(0x16, r);
    if (r.al() == 0) k.pendingScan = r.ah();
    return char(r.al());
}

}  // namespace drivers
