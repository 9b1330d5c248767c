// A song played from its file on the virtual 16-bit card, and the frames the card played of
// it: stereo 16-bit output, amplification 31, master volume 64, no interpolation, no
// smoothing.
#pragma once

#include "capturing_host.h"
#include "module_files.h"
#include "player/playback/output_cycle.h"
#include "player/playback/player_control.h"
#include "player/playback/player_state.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace testing_support {

struct Frame {
    int left = 0, right = 0;
};

struct CardRendering {
    std::vector<Frame> frames;    // from the first frame the player mixed on
    uint16_t mixingRate = 0;      // the rate the player set for the one asked for
};

// Plays `bytes` as the file `name` at `rate` for `seconds` of virtual time, on a machine with
// `memory` (which decides where the samples are kept); `setOptions`, when given, sets the
// player's options after the common ones, before the start.
inline CardRendering renderOnCard(const std::string& name, const std::vector<uint8_t>& bytes, uint16_t rate,
                                  double seconds, const MachineMemory& memory = {},
                                  const std::function<void()>& setOptions = {}) {
    auto folder = freshFolder();
    std::ofstream(folder / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    CapturingHost host;
    platform::MachineConfig config = TestMachine::defaults();
    config.dataDirectory = folder;
    config.extendedKilobytes = memory.xmsKilobytes;
    config.expandedKilobytes = memory.emsKilobytes;
    config.soundCard = "sb16";
    CardRendering r;
    {
        platform::Machine machine(host, config);
        platform::MachineScope scope(machine);
        using namespace playback;
        initSound();
        loadModule(name);
        EXPECT_EQ(player::playerError(), player::LoadError::None) << player::loadMessage();
        uint8_t mode = output_mode::kStereo16;
        uint16_t lo = 0, hi = 0, clamped = 0;
        selectOutputMode(mode, lo, hi);
        setMixingRate(rate, clamped);
        r.mixingRate = settings().mixingRate;
        setAmplification(31);
        setMasterVolume(64);
        if (setOptions) setOptions();
        startPlayback();
        machine.wait(int64_t(seconds * 1e9));
        // The card plays the cleared buffer's halves before the first one mixed.
        for (size_t i = leadInFrames(); 2 * i + 1 < host.played.size(); ++i)
            r.frames.push_back({host.played[2 * i], host.played[2 * i + 1]});
        stopPlayback();
        removeSound();
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return r;
}

}  // namespace testing_support
