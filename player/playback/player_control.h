// The operations through which a program drives the module player: sound initialisation,
// loading, output mode and rate, the mixing options, start, stop with fade-out, and removal.
// Every operation is a plain call on the one player; results come back in the player's
// error number or in out-parameters.
#pragma once

#include <cstdint>
#include <string_view>

namespace playback {

void initSound();
void loadModule(std::string_view fileName);
void selectOutputMode(uint8_t& mode, uint16_t& lowestRate, uint16_t& highestRate);
void setMixingRate(uint16_t requested, uint16_t& clampedRate);
void setInterpolation(uint8_t on);
void setAmplification(uint8_t amplification);
void setEndMode(uint8_t mode);
void setSmoothing(uint8_t on);
void setSmoothingPasses(uint8_t passes);
void setChannelPanning(int8_t amount);
void setFadeStepDelay(uint16_t milliseconds);
void setMasterVolume(uint8_t volume);
void startPlayback();
void stopPlayback();
void removeSound();

// The rate the card actually plays for a requested one (the time-constant arithmetic).
uint16_t effectiveMixingRate(uint16_t rate, uint8_t outputMode, char dspMajor);

}  // namespace playback
