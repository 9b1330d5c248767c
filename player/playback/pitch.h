// Pitch values and how they become the mixer's step. A pitch value is a 16-bit number in
// which higher means higher: note x 64 in the linear mode, 65535 - period in the two
// period modes.
#pragma once

#include "player/loading/module.h"
#include "player/playback/channel.h"
#include "player/playback/player_settings.h"

#include <array>
#include <cstdint>

namespace playback {

enum class FrequencyMode : uint8_t {
    Linear,        // XM with linear frequencies
    FoldedPeriod,  // S3M: the period already holds the sample's C4 speed
    Period,        // MOD, MTM, 669 and XM with Amiga frequencies
};

// Where a note's period comes from in the period mode.
enum class NotePeriods : uint8_t {
    Table,             // the player's period table (MTM, 669); finetune is in the C4 speed
    ProTracker,        // MOD: ProTracker's periods for the sample's finetune
    FastTrackerAmiga,  // XM with Amiga frequencies: FastTracker 2's, in sixteenths of a semitone
};

inline constexpr uint16_t kLargestPeriod = player::kPeriodPitchBase;
inline constexpr uint16_t kSmallestPeriod = player::kLowestPeriod;
inline constexpr uint16_t kScreamTrackerLowestPeriod = 64;  // S3M notes: 14317456 / 64 Hz at most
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

// Frequencies in Hz x 65536: a note's pitch is kept to a small fraction of a cent until the
// step is made of it.
inline constexpr int kFrequencyFractionBits = 16;
constexpr uint64_t hertz(uint32_t whole) { return uint64_t(whole) << kFrequencyFractionBits; }

// The sample's playback frequency (Hz x 65536) for a pitch value. In the linear mode the
// finetune counts in sixteenths of a semitone, as FastTracker 2 takes it; the period modes
// hold it in the pitch (MOD, XM) or in the C4 speed (MTM).
uint64_t pitchFrequency(FrequencyMode mode, uint16_t pitch, int8_t finetune, uint16_t c4Speed);

// The folded period of a note for an S3M sample, as Scream Tracker 3 works it out: its pitch
// value (0 for a C4 speed of 0).
uint16_t foldedNotePitch(uint8_t noteIndex, uint16_t c4Speed);

// Impulse Tracker's frequency of note index n (C-4 is 48) for a C4 speed: the C4 speed x
// 2^((n - 48) / 12), cut to whole hertz.
uint32_t wholeHertzNoteFrequency(uint8_t noteIndex, uint16_t c4Speed);
// The note tuning that takes the frequency of note index n's folded period to its whole-hertz
// frequency (kNoteTuningOne for a C4 speed of 0).
uint32_t wholeHertzNoteTuning(uint8_t noteIndex, uint16_t c4Speed);

// The pitch value of note index n in the period mode for a sample's finetune.
uint16_t periodNotePitch(NotePeriods source, uint8_t noteIndex, int8_t finetune);

// Writes step (16.16) and step residue (its next 16 fraction bits, the two together rounded
// to the nearest 2^-32), interpolate and interpolation factor of the voice for a frequency in
// Hz x 65536. With the interpolation option on, the ramps interpolate a step below one byte
// and linear interpolation every step.
void setVoiceStep(Channel& c, uint64_t frequency, uint32_t rate, bool interpolation,
                  InterpolationForm form = InterpolationForm::Ramps);

}  // namespace playback

namespace playback {

struct Player;

// The pitch value of a doubled note for the channel's current sample.
uint16_t noteToPitch(const Player& p, uint8_t doubledNote, const Channel& c);
// The note tuning of a doubled note for the channel's current sample: the whole-hertz one
// where the tracker plays notes so, else kNoteTuningOne.
uint32_t noteTuningOf(const Player& p, uint8_t doubledNote, const Channel& c);
// Sets the voice's step for a pitch value (nothing without a current sample), moved by the
// auto-vibrato's offset of the tick and tuned by the channel's note tuning.
void setChannelFrequency(const Player& p, uint16_t pitch, Channel& c);
// Carries the voices' step residues over the `frames` frames mixed since the last tick into
// their fractions, before a tick (the frames where a carry lands are the song's, whatever the
// passes the mixer took; the steps change only on ticks): a voice moves on at its step's full
// precision on average, where its 16-bit step alone is up to a cent off at C-0. A carry that
// would take the fraction past a source byte under the ramps waits for the next tick: the
// ramps alone move voices from byte to byte.
void carryStepResidues(Player& p, uint32_t frames);

}  // namespace playback
