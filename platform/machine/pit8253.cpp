#include "platform/machine/pit8253.h"

namespace platform {

namespace {
constexpr uint8_t kAccessMask = 0x30;
constexpr uint8_t kAccessLow = 0x10, kAccessHigh = 0x20, kAccessLowHigh = 0x30;
}  // namespace

uint8_t Pit8253::portRead(uint16_t) { return 0xFF; }

void Pit8253::portWrite(uint16_t port, uint8_t value) {
    if (port == 0x43) {
        if ((value >> 6) != 0) return;  // other channels
        if ((value & kAccessMask) == 0) return;  // counter latch: not modelled
        control_ = value;
        expectHigh_ = false;
        return;
    }
    if (port != 0x40) return;
    uint8_t access = control_ & kAccessMask;
    bool complete = false;
    if (access == kAccessLow) {
        partial_ = value;
        complete = true;
    } else if (access == kAccessHigh) {
        partial_ = uint16_t(value << 8);
        complete = true;
    } else if (access == kAccessLowHigh) {
        if (!expectHigh_) {
            partial_ = value;
            expectHigh_ = true;
        } else {
            partial_ = uint16_t(partial_ | (value << 8));
            expectHigh_ = false;
            complete = true;
        }
    }
    if (complete) {
        divisor_ = partial_;
        start_ = timeline_.now();
        count_ = 1;
        nextEdge_ = edgeTime();
    }
}

void Pit8253::fire(int64_t) {
    ++count_;
    nextEdge_ = edgeTime();
    output_();
}

}  // namespace platform
