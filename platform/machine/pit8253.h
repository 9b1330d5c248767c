// Channel 0 of the 8253/8254 programmable interval timer: control port 0x43, data port 0x40.
// Its output raises line 0 of the interrupt controller 1193182 / divisor times a second
// (divisor 0 meaning 65536), starting a new period when a full count has been written.
//
// Modelled: the control word's access mode (low byte, high byte, low then high), the divisor,
// the periodic output of modes 2 and 3. Not modelled: channels 1 and 2, counter read-back and
// latching, one-shot modes, BCD counting.
#pragma once

#include "platform/machine/port_bus.h"
#include "platform/machine/timeline.h"

#include <cstdint>
#include <functional>

namespace platform {

class Pit8253 : public PortDevice, public EventSource {
public:
    static constexpr uint64_t kInputHz = 1193182;

    using Output = std::function<void()>;
    Pit8253(Timeline& timeline, Output output) : timeline_(timeline), output_(std::move(output)) {}

    uint8_t portRead(uint16_t port) override;
    void portWrite(uint16_t port, uint8_t value) override;

    int64_t nextEvent() const override { return nextEdge_; }
    void fire(int64_t when) override;

    uint32_t divisor() const { return divisor_ == 0 ? 65536u : divisor_; }
    uint8_t controlWord() const { return control_; }
    double rateHz() const { return double(kInputHz) / divisor(); }

private:
    int64_t edgeTime() const { return periodicTime(start_, count_, uint64_t(divisor()) * kNanosPerSecond, kInputHz); }

    Timeline& timeline_;
    Output output_;
    uint8_t control_ = 0x36;
    uint16_t divisor_ = 0;
    uint16_t partial_ = 0;
    bool expectHigh_ = false;
    int64_t start_ = 0;
    uint64_t count_ = 1;  // index of the next output edge since start_
    // Its time, worked out when it changes rather than at every step of the event loop.
    int64_t nextEdge_ = edgeTime();
};

}  // namespace platform
