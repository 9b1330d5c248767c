// The BIOS keyboard buffer: a ring of 15 key words (scan code in the high byte, character in
// the low byte; 0 for keys without a character), filled by the host's key events and read
// through the keyboard service. A full buffer drops the new key, as the BIOS does (it beeps).
#pragma once

#include "platform/machine/host_mutex.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>

namespace platform {

class KeyboardBuffer {
public:
    static constexpr int kCapacity = 15;

    bool push(uint16_t key);
    std::optional<uint16_t> peek();
    std::optional<uint16_t> pop();
    bool empty();
    void clear();
    void keepToOneThread() { lock_.setNeeded(false); }

private:
    std::array<uint16_t, kCapacity + 1> ring_{};
    int head_ = 0, tail_ = 0;
    HostMutex lock_;
};

}  // namespace platform
