// The show's one clock: the system timer reprogrammed to about 256 ticks a second, counting
// into the TickCounter that the scenes read and reset.
#pragma once

#include "platform/machine/types.h"

#include <atomic>
#include <cstdint>

namespace display {

// Advanced by the timer interrupt, read and cleared by the scenes. Each access is one atomic
// 32-bit operation, so the handler and the main line never see half an update.
struct TickCounter {
    std::atomic<int32_t> frameTicks{0};  // every tick, both modes
    std::atomic<int32_t> sceneTicks{0};  // mode 1 only
};

class TickTimer {
public:
    static constexpr uint16_t kDivisor = 0x1234;  // 1193182 / 4660 = 256.05 Hz
    static constexpr uint8_t kControlSquareWave = 0x36;  // channel 0, low then high byte, mode 3, binary

    // Mode 1 advances both counts, mode 2 the frame tick count only. Clears both counts.
    void start(uint8_t mode);
    // Back to the system's rate and handler; nothing when not running.
    void stop();
    bool running() const { return running_; }
    platform::FarPtr savedSystemVector() const { return savedVector_; }

    TickCounter counter;

private:
    void defineHandlers();

    bool running_ = false;
    platform::FarPtr savedVector_;
    platform::FarPtr handlerMode1_, handlerMode2_;
    bool handlersDefined_ = false;  // on this machine's CPU
};

TickTimer& tickTimer();
inline TickCounter& tickCounter() { return tickTimer().counter; }

}  // namespace display
