// The two cascaded 8237A DMA controllers of an AT and their page registers: the first
// (ports 0x00-0x0F) serves the 8-bit channels 0-3, the second (ports 0xC0-0xDE, even
// addresses) the 16-bit channels 4-7, which move words and address memory in words.
//
// Modelled: base and current address and count with the byte flip-flop, the page registers
// (0x87, 0x83, 0x81, 0x82 for channels 0-3; 0x8F, 0x8B, 0x89, 0x8A for 4-7), single and
// all-channel masks, master clear, the mode register (transfer type, auto-initialise,
// address decrement), the command register's controller-disable bit, and the status
// register's terminal-count bits. Transfers happen when a device asks for them
// (`transfer`); a channel that reaches terminal count reloads itself when auto-initialising
// and masks itself otherwise.
// Not modelled: memory-to-memory transfers, writes to memory (device input), demand, block
// and cascade timing (every transfer is a plain read), software requests (port 0x09), the
// temporary register, priority and the DREQ/DACK polarity bits.
#pragma once

#include "platform/machine/host_mutex.h"
#include "platform/machine/port_bus.h"

#include <cstddef>
#include <cstdint>
#include <mutex>

namespace platform {

class Memory;

class Dma8237Pair : public PortDevice {
public:
    explicit Dma8237Pair(Memory& memory);

    uint8_t portRead(uint16_t port) override;
    void portWrite(uint16_t port, uint8_t value) override;
    bool locksItself() const override { return true; }
    void keepToOneThread() { lock_.setNeeded(false); }

    // A device on `channel` (0-7) asks for up to `units` transfers that read memory: bytes
    // on channels 0-3, 16-bit words (low byte first) on 4-7. The bytes go to `destination`
    // (units bytes, or 2 x units for a word channel); a null destination reads nothing. Returns the transfers done: fewer
    // when the channel is masked, not programmed to read memory, its controller disabled,
    // or a single-cycle transfer reached terminal count.
    size_t transfer(int channel, uint8_t* destination, size_t units);
    // The same transfers with the bytes left unread: the addresses and counts move on as for
    // `transfer`, and memory is not touched (for a device that must not read it just now).
    size_t skip(int channel, size_t units) { return transfer(channel, nullptr, units); }
    // Where the next `units` transfers would read, when they read one stretch of host memory
    // that `transfer` would copy at once (the channel reading, counting up, before or at its
    // terminal count and within its page); null otherwise. Nothing moves: a device that reads
    // the stretch in place moves the channel on with `skip`.
    const uint8_t* nextStretch(int channel, size_t units) const;

    // The channel's state as the controller holds it (for tests and reports).
    struct ChannelState {
        uint16_t baseAddress = 0, baseCount = 0;
        uint16_t currentAddress = 0, currentCount = 0;
        uint8_t page = 0;
        uint8_t mode = 0;
        bool masked = true;
    };
    ChannelState channel(int channel) const;

    // Mode register fields.
    static constexpr uint8_t kModeTransferMask = 0x0C;
    static constexpr uint8_t kModeVerify = 0x00, kModeWriteMemory = 0x04, kModeReadMemory = 0x08;
    static constexpr uint8_t kModeAutoInitialise = 0x10;
    static constexpr uint8_t kModeDecrement = 0x20;
    static constexpr uint8_t kCommandDisable = 0x04;

private:
    struct Controller {
        ChannelState channels[4];
        bool flipFlopHigh = false;
        uint8_t command = 0;
        uint8_t status = 0;  // bits 0-3: terminal count reached since the last status read
    };
    // Controller index and register number (0-15) of a controller port; false for others.
    static bool decode(uint16_t port, int& controller, int& reg);
    static int pageChannel(uint16_t port);  // channel 0-7 of a page port, -1 for others
    void writeRegister(Controller& c, int reg, uint8_t value);
    uint8_t readRegister(Controller& c, int reg);
    uint32_t linearAddress(int channel, const ChannelState& s) const;

    Memory& memory_;
    Controller controllers_[2];
    mutable HostMutex lock_;  // programmed by the main line, read by the sound card's thread
};

}  // namespace platform
