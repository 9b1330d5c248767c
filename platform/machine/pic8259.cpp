#include "platform/machine/pic8259.h"

#include <cassert>

namespace platform {

namespace {
constexpr uint8_t kCascadeLine = 2;
constexpr uint8_t kEoiNonSpecific = 0x20;
constexpr uint8_t kEoiSpecific = 0x60;
}  // namespace

Pic8259Pair::Pic8259Pair() {
    chips_[0].vectorBase = 0x08;
    chips_[1].vectorBase = 0x70;
    chips_[0].imr = 0xB8;  // timer, keyboard, cascade and floppy enabled, as the BIOS leaves it
    chips_[1].imr = 0xFF;
}

uint8_t Pic8259Pair::portRead(uint16_t port) {
    Chip& c = chips_[port >= 0xA0 ? 1 : 0];
    return (port & 1) ? c.imr : c.irr;
}

void Pic8259Pair::setBits(std::atomic<uint8_t>& r, uint8_t bits) {
    if (oneThread_) r.store(uint8_t(r.load(std::memory_order_relaxed) | bits), std::memory_order_relaxed);
    else r.fetch_or(bits);
}

void Pic8259Pair::clearBits(std::atomic<uint8_t>& r, uint8_t bits) {
    if (oneThread_) r.store(uint8_t(r.load(std::memory_order_relaxed) & ~bits), std::memory_order_relaxed);
    else r.fetch_and(uint8_t(~bits));
}

void Pic8259Pair::endOfInterrupt(Chip& c, uint8_t command) {
    if (command == kEoiNonSpecific) {
        // The highest-priority line in service: the lowest bit set.
        uint8_t isr = c.isr.load();
        if (oneThread_) c.isr.store(uint8_t(isr & (isr - 1)), std::memory_order_relaxed);
        else
            while (isr != 0 && !c.isr.compare_exchange_weak(isr, uint8_t(isr & (isr - 1)))) {
            }
    } else if ((command & 0xF8) == kEoiSpecific) {
        clearBits(c.isr, uint8_t(1 << (command & 7)));
    }
}

void Pic8259Pair::portWrite(uint16_t port, uint8_t value) {
    Chip& c = chips_[port >= 0xA0 ? 1 : 0];
    if (port & 1) {
        c.imr = value;
    } else if ((value & 0x18) == 0) {  // OCW2
        endOfInterrupt(c, value);
    }
}

void Pic8259Pair::raise(int line) {
    if (line < 8) setBits(chips_[0].irr, uint8_t(1 << line));
    else setBits(chips_[1].irr, uint8_t(1 << (line - 8)));
}

void Pic8259Pair::lower(int line) {
    if (line < 8) clearBits(chips_[0].irr, uint8_t(1 << line));
    else clearBits(chips_[1].irr, uint8_t(1 << (line - 8)));
}

// Fixed priority: line 0 highest. A request is blocked by any in-service line of equal or
// higher priority on the same chip.
int Pic8259Pair::highestRequest(const Chip& c, bool masterCascade) const {
    const uint8_t isr = c.isr, imr = c.imr;
    uint8_t requests = uint8_t(c.irr & ~imr);
    if (masterCascade) {
        requests &= uint8_t(~(1 << kCascadeLine));
        // The cascade line requests when the second chip has a request that may interrupt;
        // asked only when no line before it decides.
        const uint8_t before = uint8_t((1 << kCascadeLine) - 1);
        if (((isr | requests) & before) == 0 && !(imr & (1 << kCascadeLine)) && highestRequest(chips_[1], false) >= 0)
            requests |= uint8_t(1 << kCascadeLine);
    }
    const uint8_t lines = uint8_t(isr | requests);
    if (lines == 0) return -1;
    const int line = __builtin_ctz(lines);
    if (isr & (1 << line)) return -1;
    return line;
}

std::optional<uint8_t> Pic8259Pair::acknowledge() {
    const int line = highestRequest(chips_[0], true);
    if (line < 0) return std::nullopt;
    Chip& master = chips_[0];
    setBits(master.isr, uint8_t(1 << line));
    if (line == kCascadeLine) {
        Chip& slave = chips_[1];
        const int s = highestRequest(slave, false);
        assert(s >= 0);  // the cascade line requests only for a request of the second chip
        clearBits(slave.irr, uint8_t(1 << s));
        setBits(slave.isr, uint8_t(1 << s));
        return uint8_t(slave.vectorBase + s);
    }
    clearBits(master.irr, uint8_t(1 << line));
    return uint8_t(master.vectorBase + line);
}

bool Pic8259Pair::pendingRequest() {
    if ((chips_[0].irr | chips_[1].irr) == 0) return false;  // the common case, asked at every port poll
    return highestRequest(chips_[0], true) >= 0;
}

}  // namespace platform
