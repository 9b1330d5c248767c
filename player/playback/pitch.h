// Pitch values and how they become the mixer's step. A pitch value is a 16-bit number in
// which higher means higher: note x 64 in the linear mode, 27392 - period in the two
// period modes.
#pragma once

#include "player/playback/channel.h"

#include <array>
#include <cstdint>

namespace playback {

enum class FrequencyMode : uint8_t {
    Linear,        // XM with linear frequencies
    FoldedPeriod,  // S3M: the period already holds the sample's C4 speed
    Period,        // MOD, MTM, 669 and XM with Amiga frequencies
};

inline constexpr uint16_t kLargestPeriod = 27392;
inline constexpr uint16_t kSmallestPeriod = 28;
inline constexpr uint16_t kMinimumPitch = 0;
inline constexpr uint16_t kMaximumLinearPitch = 7680;
inline constexpr uint16_t kMaximumPeriodPitch = kLargestPeriod - kSmallestPeriod;

constexpr uint16_t maximumPitch(FrequencyMode mode) {
    return mode == FrequencyMode::Linear ? kMaximumLinearPitch : kMaximumPeriodPitch;
}

// period[n] = (B[n mod 12] x 16) >> (n div 12): in quarters of a MOD period.
constexpr std::array<uint16_t, 120> makePeriodTable() {
    constexpr uint16_t base[12] = {1712, 1616, 1524, 1440, 1356, 1280, 1208, 1140, 1076, 1016, 960, 907};
    std::array<uint16_t, 120> t{};
    for (int n = 0; n < 120; ++n) t[n] = uint16_t((base[n % 12] * 16) >> (n / 12));
    return t;
}
inline constexpr std::array<uint16_t, 120> kPeriodTable = makePeriodTable();
static_assert(kPeriodTable[0] == 27392 && kPeriodTable[3] == 23040);
static_assert(kPeriodTable[48] == 1712 && kPeriodTable[119] == 28 && kPeriodTable[117] == 31);

// A half sine wave, used by vibrato and tremolo.
inline constexpr uint8_t kVibratoSine[32] = {0,   25,  50,  74,  98,  120, 142, 162, 180, 197, 212,
                                             225, 236, 244, 250, 254, 255, 254, 250, 244, 236, 225,
                                             212, 197, 180, 162, 142, 120, 98,  74,  50,  25};

// Volume change per retrigger volume code; codes 6, 7, 14 and 15 are computed instead.
inline constexpr int8_t kRetriggerVolume[16] = {0, -1, -2, -4, -8, -16, 0, 0, 0, 1, 2, 4, 8, 16, 0, 0};

inline constexpr uint16_t kModFinetuneSpeed[16] = {8287, 8326, 8405, 8485, 8526, 8609, 8651, 8693,
                                                   7847, 7882, 7953, 7989, 8061, 8098, 8173, 8210};
inline constexpr uint16_t kXmFinetuneSpeed[16] = {8363, 8413, 8463, 8529, 8581, 8651, 8723, 8757,
                                                  7895, 7941, 7985, 8046, 8107, 8169, 8232, 8280};

// The sample's playback frequency in Hz for a pitch value. The linear table is the
// Module's 768-entry table (used in the linear mode only).
uint32_t pitchFrequency(FrequencyMode mode, uint16_t pitch, int8_t finetune, uint16_t c4Speed,
                        const uint32_t* linearTable);

// The folded period of a note for an S3M sample: its pitch value (0 for a C4 speed of 0).
uint16_t foldedNotePitch(uint8_t noteIndex, uint16_t c4Speed);

// Writes step, interpolate and interpolation factor of the voice for a frequency.
void setVoiceStep(Channel& c, uint32_t frequency, uint32_t rate, bool interpolation);

}  // namespace playback
