// A headless host that notes the TickCounter at every display refresh and lets a test look at
// each presented frame, with a fresh machine on it.
#pragma once

#include "display/tick_timer.h"
#include "test_machine.h"

#include <array>
#include <functional>
#include <vector>

namespace testing_support {

class FrameRecorder : public platform::HeadlessHost {
public:
    struct Counts {
        int32_t frameTicks, sceneTicks;
    };
    using FrameCheck = std::function<void(const uint8_t* screen, const Counts& counts)>;

    explicit FrameRecorder(platform::HeadlessHost::Options options = TestMachine::quiet())
        : HeadlessHost(std::move(options)) {}

    void refresh(int64_t when) override {
        HeadlessHost::refresh(when);
        auto& c = display::tickCounter();
        Counts counts{c.frameTicks.load(), c.sceneTicks.load()};
        ticks.push_back(counts);
        if (check) {
            machine().vga.scanOut(screen_.data());
            check(screen_.data(), counts);
        }
    }

    std::vector<Counts> ticks;
    FrameCheck check;

private:
    static platform::Machine& machine() { return platform::pc(); }
    std::array<uint8_t, 64000> screen_{};
};

// A fresh machine on a FrameRecorder.
struct RecordedMachine {
    RecordedMachine() : machine(host, TestMachine::defaults()), scope(machine) {}

    FrameRecorder host;
    platform::Machine machine;
    platform::MachineScope scope;
};

}  // namespace testing_support
