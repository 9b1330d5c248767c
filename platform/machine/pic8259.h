// The two cascaded 8259A interrupt controllers, as the BIOS leaves them initialised: the first
// at ports 0x20/0x21 with vectors 8..15, the second at 0xA0/0xA1 with vectors 0x70..0x77,
// cascaded on line 2 of the first.
//
// Modelled: the mask registers, edge-triggered requests, fixed priority (0, 1, 8..15, 3..7),
// in-service state (a line does not interrupt again before its end of interrupt), non-specific
// (0x20) and specific (0x60 + n) end of interrupt.
// Not modelled: initialisation command words, rotation, special mask, polling, reading IRR/ISR.
//
// The registers are atomic bytes, so devices raise requests and handlers send their end of
// interrupt from any thread without a lock: the sound interrupt on the audio thread never
// waits for the main line here. Acknowledging happens only under the processor's interrupt
// gate, one delivery at a time. A machine on one thread (no audio thread) changes the
// registers with plain reads and writes instead of locked read-modify-writes.
#pragma once

#include "platform/machine/port_bus.h"

#include <atomic>
#include <cstdint>
#include <optional>

namespace platform {

class Pic8259Pair : public PortDevice {
public:
    Pic8259Pair();

    uint8_t portRead(uint16_t port) override;
    void portWrite(uint16_t port, uint8_t value) override;

    void raise(int line);  // a rising edge on line 0..15
    void lower(int line);  // the device withdraws a request not yet acknowledged
    // Takes the highest-priority request that may interrupt now, marks it in service and
    // gives its vector; nothing when no request may interrupt.
    std::optional<uint8_t> acknowledge();
    bool pendingRequest();

    uint8_t imr(int controller) const { return chips_[controller].imr; }
    uint8_t isr(int controller) const { return chips_[controller].isr; }
    uint8_t irr(int controller) const { return chips_[controller].irr; }

    bool locksItself() const override { return true; }
    // Only while no other thread can reach the controller.
    void keepToOneThread() { oneThread_ = true; }

private:
    struct Chip {
        std::atomic<uint8_t> imr{0}, irr{0}, isr{0};
        uint8_t vectorBase = 0;
    };
    // The line (0-7) of the chip's highest-priority request that may interrupt; -1 for none.
    int highestRequest(const Chip& c, bool masterCascade) const;
    void endOfInterrupt(Chip& c, uint8_t command);
    void setBits(std::atomic<uint8_t>& r, uint8_t bits);
    void clearBits(std::atomic<uint8_t>& r, uint8_t bits);

    Chip chips_[2];
    bool oneThread_ = false;
};

}  // namespace platform
