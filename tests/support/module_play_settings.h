// The player's settings the playing module fuzz target chooses from an input's size: one of the
// output modes, one of a few rates (the card clamps those it cannot play), interpolation and
// smoothing on or off, the ends of the amplification, both end modes. The replay test starts
// kept inputs the same way.
#pragma once

#include "player/playback/player_control.h"

#include <cstddef>
#include <cstdint>

namespace fuzzing {

inline void startPlaybackForInput(size_t size) {
    using namespace playback;
    static const uint16_t kRates[] = {44100, 8000, 22050, 31111, 65535};
    uint8_t mode = uint8_t(size % 4);
    uint16_t lowest = 0, highest = 0, clamped = 0;
    selectOutputMode(mode, lowest, highest);
    setMixingRate(kRates[(size / 4) % 5], clamped);
    setInterpolation(uint8_t((size / 20) % 2));
    setAmplification(uint8_t(size % 7 == 0 ? 255 : 50));
    setEndMode(uint8_t(size % 5 == 0 ? 2 : 1));
    setSmoothing(uint8_t((size / 40) % 2));
    setSmoothingPasses(uint8_t(1 + size % 3));
    setChannelPanning(int8_t(size % 3 == 0 ? 64 : 42));
    setFadeStepDelay(1);
    setMasterVolume(64);
    startPlayback();
}

}  // namespace fuzzing
