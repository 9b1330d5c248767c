#include "platform/machine/cpu.h"

#include "platform/machine/memory.h"

namespace platform {

namespace {
// Depth of hardware-interrupt handlers on this thread, and the IF a handler sees.
thread_local int handlerDepth = 0;
thread_local bool handlerIf = false;
std::atomic<uint64_t> lockWaitsInHandlers{0};
thread_local uint64_t lockWaitsInHandlersHere = 0;
}  // namespace

void countLockWait() {
    if (handlerDepth == 0) return;
    lockWaitsInHandlers.fetch_add(1, std::memory_order_relaxed);
    ++lockWaitsInHandlersHere;
}

uint64_t interruptLockWaits() { return lockWaitsInHandlers.load(std::memory_order_relaxed); }
uint64_t interruptLockWaitsOnThisThread() { return lockWaitsInHandlersHere; }

FarPtr Cpu::defineEntry(uint16_t segment, Handler handler) {
    // A handler delivered on the audio thread looks entries up while holding the gate, so the
    // table changes only under the gate (already held inside a handler or a CLI section).
    const bool take = handlerDepth == 0 && !mainLineDisabled_;
    if (take) gate_.lock();
    uint16_t& next = nextOffset_[segment];
    FarPtr p{next, segment};
    next = uint16_t(next + 0x10);
    entries_[p.packed()] = std::move(handler);
    if (take) gate_.unlock();
    return p;
}

FarPtr Cpu::vector(uint8_t n) const {
    return FarPtr::fromPacked(memory_.read32(uint32_t(n) * 4));
}

void Cpu::setVector(uint8_t n, FarPtr p) { memory_.write32(uint32_t(n) * 4, p.packed()); }

void Cpu::interrupt(uint8_t n, Regs& regs) { farCall(vector(n), regs); }

void Cpu::farCall(FarPtr p, Regs& regs) {
    auto it = entries_.find(p.packed());
    if (it != entries_.end()) it->second(regs);
}

void Cpu::disableInterrupts() {
    if (handlerDepth > 0) {
        handlerIf = false;
        return;
    }
    if (mainLineDisabled_) return;
    gate_.lock();
    mainLineDisabled_ = true;
}

void Cpu::enableInterrupts() {
    if (handlerDepth > 0) {
        handlerIf = true;
        return;
    }
    if (!mainLineDisabled_) return;
    mainLineDisabled_ = false;
    gate_.unlock();
    if (onEnable_) onEnable_();
}

bool Cpu::interruptsEnabled() const { return handlerDepth > 0 ? handlerIf : !mainLineDisabled_; }

bool Cpu::inHandler() const { return handlerDepth > 0; }

bool Cpu::acquireGate(bool blocking) {
    if (handlerDepth > 0) return false;  // no nesting
    if (blocking) {
        if (mainLineDisabled_) return false;  // the main line itself has interrupts off
        gate_.lock();
        return true;
    }
    return gate_.try_lock();
}

void Cpu::releaseGate() { gate_.unlock(); }

void Cpu::runHardwareInterrupt(uint8_t vector) {
    ++handlerDepth;
    handlerIf = false;
    Regs regs;
    interrupt(vector, regs);
    --handlerDepth;
}

}  // namespace platform
