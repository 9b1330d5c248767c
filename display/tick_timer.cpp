#include "display/tick_timer.h"

#include "platform/machine/machine.h"

namespace display {

namespace {

constexpr uint8_t kTimerInterrupt = 8;
constexpr uint16_t kPitControl = 0x43, kPitChannel0 = 0x40;
constexpr uint16_t kPicCommand = 0x20;
constexpr uint8_t kNonSpecificEoi = 0x20;

void programTimer(uint16_t divisor) {
    auto& bus = platform::pc().bus;
    bus.out8(kPitControl, TickTimer::kControlSquareWave);
    bus.out8(kPitChannel0, uint8_t(divisor & 0xFF));
    bus.out8(kPitChannel0, uint8_t(divisor >> 8));
}

}  // namespace

// One timer for each program run (each machine): nothing of an earlier run's timer is left.
TickTimer& tickTimer() { return platform::programUnit<TickTimer>(); }

void TickTimer::defineHandlers() {
    platform::Machine& m = platform::pc();
    if (handlersDefined_) return;
    handlersDefined_ = true;
    handlerMode1_ = m.cpu.defineEntry(platform::layout::kProgramCodeSegment, [this](platform::Regs&) {
        counter.frameTicks.fetch_add(1, std::memory_order_relaxed);
        counter.sceneTicks.fetch_add(1, std::memory_order_relaxed);
        platform::pc().bus.out8(kPicCommand, kNonSpecificEoi);
    });
    handlerMode2_ = m.cpu.defineEntry(platform::layout::kProgramCodeSegment, [this](platform::Regs&) {
        counter.frameTicks.fetch_add(1, std::memory_order_relaxed);
        platform::pc().bus.out8(kPicCommand, kNonSpecificEoi);
    });
}

void TickTimer::start(uint8_t mode) {
    defineHandlers();
    auto& cpu = platform::pc().cpu;
    counter.frameTicks.store(0);
    counter.sceneTicks.store(0);
    if (!running_) {
        platform::Regs r;
        r.setAx(0x3500 | kTimerInterrupt);
        cpu.interrupt(0x21, r);
        savedVector_ = {r.bx(), r.es};
    }
    platform::FarPtr handler = mode == 2 ? handlerMode2_ : handlerMode1_;
    platform::Regs r;
    r.setAx(0x2500 | kTimerInterrupt);
    r.ds = handler.segment;
    r.setDx(handler.offset);
    cpu.interrupt(0x21, r);
    programTimer(kDivisor);
    running_ = true;
}

void TickTimer::stop() {
    defineHandlers();
    if (!running_) return;
    programTimer(0);
    platform::Regs r;
    r.setAx(0x2500 | kTimerInterrupt);
    r.ds = savedVector_.segment;
    r.setDx(savedVector_.offset);
    platform::pc().cpu.interrupt(0x21, r);
    running_ = false;
}

}  // namespace display
