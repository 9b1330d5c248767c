// A headless host that keeps every stereo frame the card plays.
#pragma once

#include "platform/hosts/headless/headless_host.h"
#include "test_machine.h"

#include <cstdint>
#include <vector>

namespace testing_support {

class CapturingHost : public platform::HeadlessHost {
public:
    CapturingHost() : HeadlessHost(TestMachine::quiet()) {}
    void soundPlayed(const int16_t* samples, size_t frames, platform::SoundFormat format) override {
        if (format.channels == 2) played.insert(played.end(), samples, samples + 2 * frames);
    }
    std::vector<int16_t> played;  // left, right, left, right ...
};

}  // namespace testing_support
