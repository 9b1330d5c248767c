#include "platform/machine/dma8237.h"

#include "platform/machine/memory.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

// Register numbers within a controller (port offset on the first, offset / 2 on the second).
constexpr int kRegCommandStatus = 8;
constexpr int kRegRequest = 9;
constexpr int kRegSingleMask = 10;
constexpr int kRegMode = 11;
constexpr int kRegClearFlipFlop = 12;
constexpr int kRegMasterClear = 13;
constexpr int kRegClearMasks = 14;
constexpr int kRegAllMasks = 15;

constexpr uint8_t kMaskSet = 0x04;
constexpr uint8_t kChannelBits = 0x03;

// Page register port of each channel 0-7.
constexpr uint16_t kPagePorts[8] = {0x87, 0x83, 0x81, 0x82, 0x8F, 0x8B, 0x89, 0x8A};

}  // namespace

Dma8237Pair::Dma8237Pair(Memory& memory) : memory_(memory) {}

bool Dma8237Pair::decode(uint16_t port, int& controller, int& reg) {
    if (port <= 0x0F) {
        controller = 0;
        reg = port;
        return true;
    }
    if (port >= 0xC0 && port <= 0xDF && (port & 1) == 0) {
        controller = 1;
        reg = (port - 0xC0) >> 1;
        return true;
    }
    return false;
}

int Dma8237Pair::pageChannel(uint16_t port) {
    for (int c = 0; c < 8; ++c)
        if (kPagePorts[c] == port) return c;
    return -1;
}

uint8_t Dma8237Pair::portRead(uint16_t port) {
    std::lock_guard g(lock_);
    int controller = 0, reg = 0;
    if (decode(port, controller, reg)) return readRegister(controllers_[controller], reg);
    int c = pageChannel(port);
    return c < 0 ? 0xFF : controllers_[c >> 2].channels[c & 3].page;
}

void Dma8237Pair::portWrite(uint16_t port, uint8_t value) {
    std::lock_guard g(lock_);
    int controller = 0, reg = 0;
    if (decode(port, controller, reg)) {
        writeRegister(controllers_[controller], reg, value);
        return;
    }
    int c = pageChannel(port);
    if (c >= 0) controllers_[c >> 2].channels[c & 3].page = value;
}

uint8_t Dma8237Pair::readRegister(Controller& c, int reg) {
    if (reg < 8) {
        ChannelState& s = c.channels[reg >> 1];
        uint16_t v = (reg & 1) ? s.currentCount : s.currentAddress;
        uint8_t b = c.flipFlopHigh ? uint8_t(v >> 8) : uint8_t(v);
        c.flipFlopHigh = !c.flipFlopHigh;
        return b;
    }
    if (reg == kRegCommandStatus) {
        uint8_t s = c.status;
        c.status = 0;
        return s;
    }
    return 0xFF;
}

void Dma8237Pair::writeRegister(Controller& c, int reg, uint8_t value) {
    if (reg < 8) {
        ChannelState& s = c.channels[reg >> 1];
        uint16_t& base = (reg & 1) ? s.baseCount : s.baseAddress;
        uint16_t& current = (reg & 1) ? s.currentCount : s.currentAddress;
        base = c.flipFlopHigh ? uint16_t((base & 0x00FF) | (value << 8)) : uint16_t((base & 0xFF00) | value);
        current = base;
        c.flipFlopHigh = !c.flipFlopHigh;
        return;
    }
    switch (reg) {
    case kRegCommandStatus: c.command = value; break;
    case kRegRequest: break;
    case kRegSingleMask: c.channels[value & kChannelBits].masked = (value & kMaskSet) != 0; break;
    case kRegMode: c.channels[value & kChannelBits].mode = value; break;
    case kRegClearFlipFlop: c.flipFlopHigh = false; break;
    case kRegMasterClear:
        c.command = 0;
        c.status = 0;
        c.flipFlopHigh = false;
        for (auto& s : c.channels) s.masked = true;
        break;
    case kRegClearMasks:
        for (auto& s : c.channels) s.masked = false;
        break;
    case kRegAllMasks:
        for (int i = 0; i < 4; ++i) c.channels[i].masked = (value >> i) & 1;
        break;
    default: break;
    }
}

uint32_t Dma8237Pair::linearAddress(int channel, const ChannelState& s) const {
    if (channel < 4) return (uint32_t(s.page) << 16) | s.currentAddress;
    // Word channels: the address counts words, the page gives address lines 17-23.
    return (uint32_t(s.page & 0xFE) << 16) | (uint32_t(s.currentAddress) << 1);
}

size_t Dma8237Pair::transfer(int channel, uint8_t* destination, size_t units) {
    if (channel < 0 || channel > 7) return 0;
    std::lock_guard g(lock_);
    Controller& c = controllers_[channel >> 2];
    ChannelState& s = c.channels[channel & 3];
    if ((c.command & kCommandDisable) || s.masked || (s.mode & kModeTransferMask) != kModeReadMemory) return 0;
    const uint32_t width = channel < 4 ? 1 : 2;
    const bool decrement = (s.mode & kModeDecrement) != 0;
    size_t done = 0;
    while (done < units) {
        // A stretch up to terminal count or the end of the page: contiguous memory when the
        // address counts up, so it is copied at once.
        size_t run = 1;
        if (!decrement) {
            run = std::min<size_t>({units - done, size_t(s.currentCount) + 1, 0x10000u - s.currentAddress});
        }
        if (destination != nullptr) {
            const uint32_t at = linearAddress(channel, s);
            const uint8_t* p = memory_.flat(at, uint32_t(run * width));
            if (p != nullptr) {
                std::memcpy(destination, p, run * width);
            } else {
                for (uint32_t b = 0; b < run * width; ++b) {
                    const uint8_t* q = memory_.flat(at + b);
                    destination[b] = q ? *q : 0xFF;  // no memory behind the address: the bus floats
                }
            }
            destination += run * width;
        }
        done += run;
        // The address counts within its page; only the page register moves it elsewhere.
        s.currentAddress = uint16_t(s.currentAddress + (decrement ? -1 : int(run)));
        const bool terminal = s.currentCount < run;
        s.currentCount = uint16_t(s.currentCount - run);
        if (!terminal) continue;
        c.status |= uint8_t(1 << (channel & 3));
        if (s.mode & kModeAutoInitialise) {
            s.currentAddress = s.baseAddress;
            s.currentCount = s.baseCount;
        } else {
            s.masked = true;
            break;
        }
    }
    return done;
}

const uint8_t* Dma8237Pair::nextStretch(int channel, size_t units) const {
    if (channel < 0 || channel > 7 || units == 0) return nullptr;
    std::lock_guard g(lock_);
    const Controller& c = controllers_[channel >> 2];
    const ChannelState& s = c.channels[channel & 3];
    if ((c.command & kCommandDisable) || s.masked || (s.mode & kModeTransferMask) != kModeReadMemory) return nullptr;
    if ((s.mode & kModeDecrement) || units > size_t(s.currentCount) + 1 || units > 0x10000u - s.currentAddress)
        return nullptr;
    const uint32_t width = channel < 4 ? 1 : 2;
    return memory_.flat(linearAddress(channel, s), uint32_t(units * width));
}

Dma8237Pair::ChannelState Dma8237Pair::channel(int channel) const {
    std::lock_guard g(lock_);
    return controllers_[(channel >> 2) & 1].channels[channel & 3];
}

}  // namespace platform
