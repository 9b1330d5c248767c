#include "platform/machine/port_bus.h"

namespace platform {

void PortBus::install(PortDevice& device, std::initializer_list<PortRange> ranges) {
    for (const auto& r : ranges) {
        for (uint32_t p = r.first; p < uint32_t(r.first) + r.count; ++p) {
            std::unique_ptr<Block>& block = blocks_[p >> kBlockBits];
            if (!block) block = std::make_unique<Block>();
            (*block)[p & ((1u << kBlockBits) - 1)] = {&device, r.polled};
        }
    }
}

void PortBus::remove(PortDevice& device) {
    for (auto& block : blocks_) {
        if (!block) continue;
        for (auto& s : *block)
            if (s.device == &device) s = {};
    }
}

uint8_t PortBus::in8(uint16_t port) {
    const Slot* s = slot(port);
    PortDevice* device = s ? s->device : nullptr;
    uint8_t value = 0xFF;
    if (device && device->locksItself() && !trace_) {
        value = device->portRead(port);
    } else {
        std::lock_guard guard(lock_);
        if (device) value = device->portRead(port);
        if (trace_) trace_->push_back({false, port, value});
    }
    if (s && s->polled && pollHook_) pollHook_(port, value, device);
    return value;
}

void PortBus::out8(uint16_t port, uint8_t value) {
    const Slot* s = slot(port);
    PortDevice* device = s ? s->device : nullptr;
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
