#include "platform/machine/port_bus.h"

namespace platform {

void PortBus::install(PortDevice& device, std::initializer_list<PortRange> ranges) {
    for (const auto& r : ranges)
        for (uint32_t p = r.first; p < uint32_t(r.first) + r.count; ++p) slots_[p] = {&device, r.polled};
}

void PortBus::remove(PortDevice& device) {
    for (auto& s : slots_)
        if (s.device == &device) s = {};
}

uint8_t PortBus::in8(uint16_t port) {
    const Slot& s = slots_[port];
    uint8_t value = 0xFF;
    if (s.device && s.device->locksItself() && !trace_) {
        value = s.device->portRead(port);
    } else {
        std::lock_guard guard(lock_);
        if (s.device) value = s.device->portRead(port);
        if (trace_) trace_->push_back({false, port, value});
    }
    if (s.polled && pollHook_) pollHook_(port, value, s.device);
    return value;
}

void PortBus::out8(uint16_t port, uint8_t value) {
    PortDevice* device = slots_[port].device;
    if (device && device->locksItself() && !trace_) {
        device->portWrite(port, value);
    } else {
        std::lock_guard guard(lock_);
        if (device) device->portWrite(port, value);
        if (trace_) trace_->push_back({true, port, value});
    }
    if (device) device->afterPortWrite(port, value);
}

}  // namespace platform
