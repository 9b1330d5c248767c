// A headless machine that calls back at every display refresh, to watch a scene's frames,
// palette and tick counts as they are shown.
#pragma once

#include "platform/hosts/headless/headless_host.h"
#include "platform/machine/machine.h"
#include "test_machine.h"

#include <array>
#include <functional>

namespace testing_support {

class ProbeHost : public platform::HeadlessHost {
public:
    explicit ProbeHost(Options options) : HeadlessHost(std::move(options)) {}
    void refresh(int64_t when) override {
        HeadlessHost::refresh(when);
        if (onRefresh) onRefresh();
    }
    std::function<void()> onRefresh;
};

struct SceneProbe {
    explicit SceneProbe(platform::HeadlessHost::Options options = TestMachine::quiet())
        : host(std::move(options)), machine(host, TestMachine::defaults()), scope(machine) {}

    // The picture on the screen now.
    std::array<uint8_t, 64000> screen() const {
        std::array<uint8_t, 64000> pixels;
        machine.vga.scanOut(pixels.data());
        return pixels;
    }
    std::array<uint8_t, 3> colour(int index) const {
        const auto& c = machine.vga.dac().colours();
        return {c[3 * index], c[3 * index + 1], c[3 * index + 2]};
    }

    ProbeHost host;
    platform::Machine machine;
    platform::MachineScope scope;
};

}  // namespace testing_support
