// The machine on a real-time host: a program polling the VGA's retrace bit rests the host
// thread until shortly before the retrace, and still sees every retrace, one a frame.
#include "platform/machine/machine.h"

#include <gtest/gtest.h>

namespace {

// A host clock that moves a microsecond at every reading, as a polling loop's time does,
// and by the rest asked plus a late wake-up at every sleep.
class SteppedClockHost : public platform::Host {
public:
    static constexpr int64_t kReadNanos = 1'000;
    static constexpr int64_t kLateWakeNanos = 300'000;

    void attach(platform::Machine&) override {}
    bool realTime() const override { return true; }
    int64_t clock() override { return now += kReadNanos; }
    void sleepFor(int64_t nanos) override {
        slept += nanos;
        now += nanos + kLateWakeNanos;
    }
    void idleForKey() override {}
    void refresh(int64_t) override {}
    void videoModeSet(uint8_t) override {}
    void textCleared() override {}
    void textWritten(char, uint8_t) override {}

    int64_t now = 0;
    int64_t slept = 0;
};

}  // namespace

TEST(RealTimeWaits, RetracePollRestsAndMissesNoFrame) {
    SteppedClockHost host;
    platform::Machine machine(host, platform::MachineConfig{});
    platform::MachineScope scope(machine);
    constexpr uint16_t kInputStatus1 = 0x3DA;
    constexpr uint8_t kVerticalRetrace = 0x08;
    constexpr int kFrames = 70;
    constexpr int64_t kFrameNanos = platform::kNanosPerSecond / int64_t(platform::Vga::kRefreshHz);
    int reads = 0;
    auto retrace = [&] {
        ++reads;
        return (machine.bus.in8(kInputStatus1) & kVerticalRetrace) != 0;
    };
    for (int frame = 0; frame < kFrames; ++frame) {
        while (retrace()) {}
        while (!retrace()) {}
        // Caught in the retrace of the next frame, not one later (the clock starts in the
        // retrace of frame 0).
        const int64_t edge = platform::periodicTime(0, uint64_t(frame + 1), platform::kNanosPerSecond,
                                                    platform::Vga::kRefreshHz);
        EXPECT_TRUE(machine.vga.inRetrace(machine.now())) << "frame " << frame;
        EXPECT_LT(machine.now() - edge, platform::Vga::kRetraceNanos + 2 * SteppedClockHost::kReadNanos)
            << "frame " << frame;
    }
    // Most of each frame rested; polled at a microsecond a read throughout, the second would
    // have taken some 14000 reads a frame.
    EXPECT_GT(host.slept, kFrames * kFrameNanos / 2);
    EXPECT_LT(reads, kFrames * 1500);
}
