// The operations through which a program drives the module player: sound initialisation,
// loading, output mode and rate, the mixing options, start, stop with fade-out, and removal.
// Every operation is a plain call on the one player; results come back in the player's
// error number or in out-parameters.
#pragma once

#include "player/loading/load_driver.h"
#include "player/playback/player_settings.h"

#include <cstdint>
#include <string_view>

namespace playback {

void initSound();
// The playback side's steps of a load, which loadModule gives the load driver.
player::PlaybackLoadSteps playbackLoadSteps();
// Loads a Module to play: the load driver's steps with the playback side's.
void loadModule(std::string_view fileName);
void selectOutputMode(uint8_t& mode, uint16_t& lowestRate, uint16_t& highestRate);
void setMixingRate(uint16_t requested, uint16_t& clampedRate);
void setInterpolation(uint8_t on);
// Ramps or linear interpolation (player_settings.h), from the voices' next tick on.
void setInterpolationForm(InterpolationForm form);
void setAmplification(uint8_t amplification);
void setEndMode(uint8_t mode);
void setSmoothing(uint8_t on);
void setSmoothingPasses(uint8_t passes);
void setSmoothingFilter(SmoothingFilter filter);
// Whole or fine volume steps (player_settings.h). Ignored while playing (the voices hold rows
// of the table in use until their next tick), and fine steps when there is no memory for
// their table.
void setVolumeResolution(VolumeResolution resolution);
// Note fades (PlayerSettings::noteFades).
void setNoteFades(bool on);
void setChannelPanning(int8_t amount);
void setFadeStepDelay(uint16_t milliseconds);
void setMasterVolume(uint8_t volume);
void startPlayback();
// The loaded song started from its beginning as startPlayback starts it, but with no card to
// play it, for a caller that mixes the halves itself (mixHalf): the song's values from the
// file, its ticks timed for `rate`, the output buffer cleared. The output settings and buffer
// must be in place.
void startSongWithoutCard(uint32_t rate);
// The song's state as at its start, from the file's values, its ticks timed for `rate`, with
// nothing mixed or played: where a start, a dry run through the song and a seek begin.
void restartSong(uint32_t rate);
void stopPlayback();
void removeSound();

// A pause: while held the card goes on playing, silence, and the song stands where it was;
// released, it goes on from there. Takes effect from the next half the card asks for; from
// then on the sound interrupt leaves the song's state alone.
void holdPlayback(bool held);
bool playbackHeld();
// Bit n mutes channel n from its next tick on; the song plays on in it unheard.
void setMutedChannels(uint32_t mask);
// Every voice stops sounding at once (after a jump to another place in the song); the next
// notes start them again.
void cutVoices();

// The rate the card actually plays for a requested one (the time-constant arithmetic).
uint16_t effectiveMixingRate(uint16_t rate, uint8_t outputMode, char dspMajor);

// The settings a program gives the player between the load and the start. The defaults are
// the show's own.
struct PlayerOptions {
    uint8_t outputMode = output_mode::kStereo16;
    uint16_t rate = 44100;
    bool interpolation = true;
    InterpolationForm interpolationForm = InterpolationForm::Ramps;
    uint8_t amplification = 50;
    uint8_t endMode = end_mode::kOnce;
    uint8_t smoothingPasses = 1;  // 0: smoothing off (for the averaging filter)
    SmoothingFilter smoothingFilter = SmoothingFilter::Averaging;
    VolumeResolution volumeResolution = VolumeResolution::Whole;
    bool noteFades = false;
    int8_t channelPanning = 42;
    uint16_t fadeStepDelay = 1;   // milliseconds
    uint8_t masterVolume = 64;
};

// What the card made of the options.
struct AppliedOptions {
    uint8_t outputMode = 0;
    uint16_t lowestRate = 0, highestRate = 0;
    uint16_t clampedRate = 0;  // 0: the rate was not clamped
};

// Sets every option, in the order the calls must come: the output mode before the rate and
// the amplification (whose volume table depends on it), after the load.
AppliedOptions applyPlayerOptions(const PlayerOptions& options);

}  // namespace playback
