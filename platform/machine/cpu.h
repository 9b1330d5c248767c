// The processor as the program sees it: the interrupt vector table in the first kilobyte of
// memory, software interrupts and far calls to host-implemented code, the interrupt flag, and
// the control register CR0.
//
// Code is host code: an entry point is a far address that the CPU maps to a host function.
// The interrupt flag is a gate: while the main line has interrupts disabled, or while a
// hardware interrupt handler runs, no other hardware interrupt is delivered. Handlers may be
// delivered from the audio thread; the gate keeps them and the main line's disabled sections
// apart, so state guarded by the flag is safe on a real multi-core host.
//
// Not modelled: instruction execution, exceptions, protected mode (CR0 bit 0 is only a value).
#pragma once

#include "platform/machine/host_mutex.h"
#include "platform/machine/types.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_map>

namespace platform {

class Memory;

class Cpu {
public:
    using Handler = std::function<void(Regs&)>;

    explicit Cpu(Memory& memory) : memory_(memory) {}

    // Gives a host function an entry point in the given code segment.
    FarPtr defineEntry(uint16_t segment, Handler handler);

    FarPtr vector(uint8_t n) const;
    void setVector(uint8_t n, FarPtr p);

    // INT n: runs the handler the vector points at (nothing when it points at no entry).
    void interrupt(uint8_t n, Regs& regs);
    // CALL FAR p.
    void farCall(FarPtr p, Regs& regs);
    bool hasEntry(FarPtr p) const { return entries_.count(p.packed()) != 0; }

    // CLI / STI on the current thread's context. Inside a handler they only change the
    // handler's own view (nested interrupts are not modelled).
    void disableInterrupts();
    void enableInterrupts();
    bool interruptsEnabled() const;
    bool inHandler() const;

    // Hardware interrupt delivery. `acquire` takes the gate for a delivery; it fails when the
    // main line has interrupts disabled or a handler is running (then the request stays
    // pending). `blocking` waits for a running handler to finish instead.
    bool acquireGate(bool blocking);
    void releaseGate();
    void runHardwareInterrupt(uint8_t vector);  // gate held by the caller

    // Called after the main line enables interrupts, so that pending requests are served.
    void setOnEnable(std::function<void()> f) { onEnable_ = std::move(f); }
    // No thread but the main line's delivers interrupts: the gate is the flag alone.
    void keepToOneThread() { gate_.setNeeded(false); }

    uint32_t cr0 = 0x10;  // ET set; PE (bit 0) clear in real mode

private:
    Memory& memory_;
    std::unordered_map<uint32_t, Handler> entries_;
    std::unordered_map<uint16_t, uint16_t> nextOffset_;
    HostMutex gate_;
    bool mainLineDisabled_ = false;  // the main line holds the gate between CLI and STI
    std::function<void()> onEnable_;
};

// Interrupts off for a scope (CLI, then STI at its end); a caller that had them off already
// keeps them off.
class InterruptsOff {
public:
    explicit InterruptsOff(Cpu& cpu) : cpu_(cpu), wereOn_(cpu.interruptsEnabled()) { cpu_.disableInterrupts(); }
    ~InterruptsOff() {
        if (wereOn_) cpu_.enableInterrupts();
    }
    InterruptsOff(const InterruptsOff&) = delete;
    InterruptsOff& operator=(const InterruptsOff&) = delete;

private:
    Cpu& cpu_;
    bool wereOn_;
};

}  // namespace platform
