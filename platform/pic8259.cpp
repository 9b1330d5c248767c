#include "platform/pic8259.h"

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
    std::lock_guard g(lock_);
    Chip& c = chips_[port >= 0xA0 ? 1 : 0];
    return (port & 1) ? c.imr : c.irr;
}

void Pic8259Pair::endOfInterrupt(Chip& c, uint8_t command) {
    if (command == kEoiNonSpecific) {
        for (int i = 0; i < 8; ++i)
            if (c.isr & (1 << i)) {
                c.isr &= uint8_t(~(1 << i));
                return;
            }
    } else if ((command & 0xF8) == kEoiSpecific) {
        c.isr &= uint8_t(~(1 << (command & 7)));
    }
}

void Pic8259Pair::portWrite(uint16_t port, uint8_t value) {
    std::lock_guard g(lock_);
    Chip& c = chips_[port >= 0xA0 ? 1 : 0];
    if (port & 1) {
        c.imr = value;
    } else if ((value & 0x18) == 0) {  // OCW2
        endOfInterrupt(c, value);
    }
}

void Pic8259Pair::raise(int line) {
    std::lock_guard g(lock_);
    if (line < 8) {
        chips_[0].irr |= uint8_t(1 << line);
    } else {
        chips_[1].irr |= uint8_t(1 << (line - 8));
    }
}

void Pic8259Pair::lower(int line) {
    std::lock_guard g(lock_);
    if (line < 8) {
        chips_[0].irr &= uint8_t(~(1 << line));
    } else {
        chips_[1].irr &= uint8_t(~(1 << (line - 8)));
    }
}

// Fixed priority: line 0 highest. A request is blocked by any in-service line of equal or
// higher priority on the same chip.
std::optional<int> Pic8259Pair::highestRequest(const Chip& c, bool masterCascade) const {
    for (int i = 0; i < 8; ++i) {
        uint8_t bit = uint8_t(1 << i);
        if (c.isr & bit) return std::nullopt;
        bool requested = (c.irr & bit) && !(c.imr & bit);
        if (masterCascade && i == kCascadeLine) {
            requested = !(c.imr & bit) && highestRequest(chips_[1], false).has_value();
        }
        if (requested) return i;
    }
    return std::nullopt;
}

std::optional<uint8_t> Pic8259Pair::acknowledge() {
    std::lock_guard g(lock_);
    auto line = highestRequest(chips_[0], true);
    if (!line) return std::nullopt;
    Chip& master = chips_[0];
    master.isr |= uint8_t(1 << *line);
    if (*line == kCascadeLine) {
        Chip& slave = chips_[1];
        int s = *highestRequest(slave, false);
        slave.irr &= uint8_t(~(1 << s));
        slave.isr |= uint8_t(1 << s);
        return uint8_t(slave.vectorBase + s);
    }
    master.irr &= uint8_t(~(1 << *line));
    return uint8_t(master.vectorBase + *line);
}

bool Pic8259Pair::pendingRequest() {
    std::lock_guard g(lock_);
    if ((chips_[0].irr | chips_[1].irr) == 0) return false;  // the common case, asked at every port poll
    return highestRequest(chips_[0], true).has_value();
}

}  // namespace platform
