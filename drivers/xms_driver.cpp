#include "drivers/xms_driver.h"

#include "platform/machine/machine.h"

#include <cstring>

namespace drivers {

using platform::FarPtr;
using platform::pc;
using platform::Regs;

namespace {

constexpr uint8_t kMultiplexInterrupt = 0x2F;
constexpr uint8_t kInstalled = 0x80;
constexpr uint32_t kProtectionEnable = 0x1;

struct XmsState {
    FarPtr entry;
    uint8_t errorByte = 0;
    bool flatMode = false;
};

XmsState& state() { return platform::programUnit<XmsState>(); }

// Calls a driver function; false (and the error byte set) when it reports failure.
bool call(Regs& r) {
    XmsState& s = state();
    if (s.entry.isNull()) {
        r.setAx(0);
        return false;
    }
    pc().cpu.farCall(s.entry, r);
    if (r.ax() == 0) {
        s.errorByte = r.bl();
        return false;
    }
    return true;
}

}  // namespace

bool xmsDetect() {
    XmsState& s = state();
    Regs r;
    r.setAx(0x4300);
    pc().cpu.interrupt(kMultiplexInterrupt, r);
    if (r.al() != kInstalled) {
        s.entry = {};
        return false;
    }
    Regs e;
    e.setAx(0x4310);
    pc().cpu.interrupt(kMultiplexInterrupt, e);
    s.entry = {e.bx(), e.es};
    return true;
}

bool xmsInstalled() { return !state().entry.isNull(); }

uint16_t xmsLargestFreeKilobytes() {
    state().errorByte = 0;
    Regs r;
    r.setAh(0x08);
    // A failing query reports AX = 0 as its size too.
    call(r);
    return r.ax();
}

uint16_t xmsAllocate(uint16_t kilobytes) {
    state().errorByte = 0;
    Regs r;
    r.setAh(0x09);
    r.setDx(kilobytes);
    return call(r) ? r.dx() : 0;
}

void xmsFree(uint16_t handle) {
    Regs r;
    r.setAh(0x0A);
    r.setDx(handle);
    call(r);
}

bool xmsMove(FarPtr request) {
    Regs r;
    r.setAh(0x0B);
    r.ds = request.segment;
    r.setSi(request.offset);
    return call(r);
}

uint32_t xmsLock(uint16_t handle) {
    Regs r;
    r.setAh(0x0C);
    r.setDx(handle);
    if (!call(r)) return 0;
    return (uint32_t(r.dx()) << 16) | r.bx();
}

void xmsUnlock(uint16_t handle) {
    Regs r;
    r.setAh(0x0D);
    r.setDx(handle);
    call(r);
}

void xmsEnableA20() {
    Regs r;
    r.setAh(0x05);
    call(r);
}

uint8_t xmsErrorByte() { return state().errorByte; }

bool processorInProtectedMode() { return (pc().cpu.cr0 & kProtectionEnable) != 0; }

void enterFlatRealMode() {
    // LGDT of the table above; then with interrupts off: set PE, load GS, FS, ES and DS with
    // selector 8 (their 4 GB limit stays), clear PE again.
    if (processorInProtectedMode()) return;  // a monitor would trap this; the caller checks first
    platform::Cpu& cpu = pc().cpu;
    cpu.disableInterrupts();
    cpu.cr0 |= kProtectionEnable;
    state().flatMode = true;
    cpu.cr0 &= ~kProtectionEnable;
    cpu.enableInterrupts();
}

bool flatRealModeActive() { return state().flatMode; }

uint8_t* flatMemory(uint32_t address, uint32_t length) {
    if (!state().flatMode) return nullptr;
    return pc().memory.flat(address, length);
}

int copyToExtended(FarPtr source, uint32_t destination, uint16_t count) {
    xmsEnableA20();
    uint8_t* to = flatMemory(destination, count);
    if (!to) return 1;
    const uint8_t* from = pc().memory.at(source);
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4) std::memcpy(to + i, from + i, 4);
    for (; i < count; ++i) to[i] = from[i];
    return 0;
}

}  // namespace drivers
