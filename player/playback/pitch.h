// Pitch values and how they become the mixer's step. A pitch value is a 16-bit number in
// which higher means higher: note x 64 in the linear mode, 27392 - period in the two
// period modes.
#pragma once

#include "player/loading/module.h"
#include "player/playback/channel.h"

#include <array>
#include <cstdint>

namespace playback {

enum class FrequencyMode : uint8_t {
    Linear,        // XM with linear frequencies
    FoldedPeriod,  // S3M: the period already holds the sample's C4 speed
    Period,        // MOD, MTM, 669 and XM with Amiga frequencies
};

inline constexpr uint16_t kLargestPeriod = player::kHighestPeriod;
inline constexpr uint16_t kSmallestPeriod = player::kLowestPeriod;
inline constexpr uint16_t kMinimumPitch = 0;
inline constexpr uint16_t kMaximumLinearPitch = 7680;
inline constexpr uint16_t kMaximumPeriodPitch = kLargestPeriod - kSmallestPeriod;

constexpr uint16_t maximumPitch(FrequencyMode mode) {
    return mode == FrequencyMode::Linear ? kMaximumLinearPitch : kMaximumPeriodPitch;
}

// A half sine wave, used by vibrato and tremolo.
inline constexpr uint8_t kVibratoSine[32] = {0,   25,  50,  74,  98,  120, 142, 162, 180, 197, 212,
                                             225, 236, 244, 250, 254, 255, 254, 250, 244, 236, 225,
                                             212, 197, 180, 162, 142, 120, 98,  74,  50,  25};

// Volume change per retrigger volume code; codes 6, 7, 14 and 15 are computed instead.
inline constexpr int8_t kRetriggerVolume[16] = {0, -1, -2, -4, -8, -16, 0, 0, 0, 1, 2, 4, 8, 16, 0, 0};

// The sample's playback frequency in Hz for a pitch value. The linear table is the
// Module's 768-entry table (used in the linear mode only).
uint32_t pitchFrequency(FrequencyMode mode, uint16_t pitch, int8_t finetune, uint16_t c4Speed,
                        const uint32_t* linearTable);

// The folded period of a note for an S3M sample: its pitch value (0 for a C4 speed of 0).
uint16_t foldedNotePitch(uint8_t noteIndex, uint16_t c4Speed);

// Writes step, interpolate and interpolation factor of the voice for a frequency.
void setVoiceStep(Channel& c, uint32_t frequency, uint32_t rate, bool interpolation);

}  // namespace playback

namespace playback {

struct Player;

// The pitch value of a doubled note for the channel's current sample.
uint16_t noteToPitch(const Player& p, uint8_t doubledNote, const Channel& c);
// Sets the voice's step for a pitch value (nothing without a current sample).
void setChannelFrequency(const Player& p, uint16_t pitch, Channel& c);

}  // namespace playback
