// The I/O port bus: byte reads and writes dispatched to the device that claims the port.
// An unclaimed port reads 0xFF and ignores writes, as on an ISA bus with nothing behind it.
// Word accesses are two byte accesses, low byte first at the lower port.
#pragma once

#include "platform/machine/host_mutex.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

class PortDevice {
public:
    virtual ~PortDevice() = default;
    virtual uint8_t portRead(uint16_t port) = 0;
    virtual void portWrite(uint16_t port, uint8_t value) = 0;
    // Called after a write once the bus is free again, for a device that must wait for
    // another thread (which may itself need the bus) before the write may return.
    virtual void afterPortWrite(uint16_t /*port*/, uint8_t /*value*/) {}
    // For a polled status port: the time (nanoseconds) when its value next changes by itself,
    // or a negative value when the device cannot tell. Lets virtual time skip a polling loop.
    virtual int64_t nextStatusChange(uint16_t /*port*/) const { return -1; }
    // True for a device that keeps its own state safe against other threads: the bus does
    // not lock for it, so a handler on the audio thread reaching it never waits for the main
    // line's traffic on other devices.
    virtual bool locksItself() const { return false; }
};

struct PortRange {
    uint16_t first;
    uint16_t count;
    // A status port that programs poll in a loop: reading it lets time pass.
    bool polled = false;
};

class PortBus {
public:
    using PollHook = std::function<void(uint16_t port, uint8_t value, const PortDevice* device)>;

    void install(PortDevice& device, std::initializer_list<PortRange> ranges);
    void remove(PortDevice& device);
    void setPollHook(PollHook hook) { pollHook_ = std::move(hook); }
    void keepToOneThread() { lock_.setNeeded(false); }

    uint8_t in8(uint16_t port);
    void out8(uint16_t port, uint8_t value);
    uint16_t in16(uint16_t port) { return uint16_t(in8(port) | (in8(uint16_t(port + 1)) << 8)); }
    void out16(uint16_t port, uint16_t value) {
        out8(port, uint8_t(value));
        out8(uint16_t(port + 1), uint8_t(value >> 8));
    }

    // Every access, for tests that check a driver's traffic byte for byte.
    struct Access {
        bool write;
        uint16_t port;
        uint8_t value;
    };
    void setTrace(std::vector<Access>* trace) { trace_ = trace; }

private:
    struct Slot {
        PortDevice* device = nullptr;
        bool polled = false;
    };
    // The ports in blocks of 256, a block only where a device claims a port: a machine's few
    // devices take three blocks, not a table of 65536 slots to clear at every start.
    static constexpr int kBlockBits = 8;
    using Block = std::array<Slot, 1u << kBlockBits>;
    const Slot* slot(uint16_t port) const {
        const Block* block = blocks_[port >> kBlockBits].get();
        return block ? &(*block)[port & ((1u << kBlockBits) - 1)] : nullptr;
    }

    std::array<std::unique_ptr<Block>, ((1u << 16) >> kBlockBits)> blocks_;
    HostMutex lock_;  // for devices that do not lock themselves, and the trace
    PollHook pollHook_;
    std::vector<Access>* trace_ = nullptr;
};

}  // namespace platform
