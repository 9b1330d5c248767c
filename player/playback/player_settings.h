// The player-wide settings and flags that the control operations set and the rest of
// playback reads: installed and playing, the output mode and mixing rate, and the
// mixing options. One instance for the program run.
#pragma once

#include "platform/machine/types.h"

#include <atomic>
#include <cstdint>

namespace playback {

// What happens after the last order of the song.
namespace end_mode {
inline constexpr uint8_t kOnce = 1;  // the song stops (it plays once)
inline constexpr uint8_t kLoop = 2;  // it starts again from the first playable order
}  // namespace end_mode

namespace output_mode {
inline constexpr uint8_t kStereo8 = 0, kStereo16 = 1, kMono8 = 2, kMono16 = 3;
}  // namespace output_mode

// How 16-bit output is smoothed: passes of y = (y + x) / 2 (the show's), or the five-tap
// filter fitted to the trackers' tone (output_filter.h).
enum class SmoothingFilter : uint8_t { Averaging, Fitted };

// How finely a channel's loudness reaches the mixer. Whole: each factor (fadeout, volume
// envelope, master and global volume, surround, pan) is cut to a whole volume step as it is
// applied, and the mixer's volumes 0..64 index the 65 rows of the volume table, the show's
// own rule. Fine: the product of the factors is kept to a 64th of a step, and the mixer's
// volumes 0..4096 index a table of as many rows, so that each of the 64 volumes sounds at
// every pan as loud as the trackers play it (volume 1 included). A load keeps it.
enum class VolumeResolution : uint8_t { Whole, Fine };

// How an interpolating voice is played. Ramps, the show's: only at a step below one byte, and
// from each source point the mixer reaches on, a ramp from the point before with the slope the
// step gives it, begun again at every point (so a frame's value lags its position by up to a
// step). Linear: at every step, each frame on the straight line between the two source points
// around its position, as the trackers' players with linear interpolation play it. A load
// keeps it.
enum class InterpolationForm : uint8_t { Ramps, Linear };

struct PlayerSettings {
    bool installed = false;  // card detected and its interrupt hooked
    bool playing = false;    // between start and stop
    uint8_t outputMode = 0;  // output_mode
    uint16_t mixingRate = 0;
    bool interpolation = false;
    InterpolationForm interpolationForm = InterpolationForm::Ramps;
    uint8_t amplification = 0;
    uint8_t endMode = 0;  // end_mode; any other value stops after the last order too
    bool smoothing = false;
    uint8_t smoothingPasses = 0;
    SmoothingFilter smoothingFilter = SmoothingFilter::Averaging;
    VolumeResolution volumeResolution = VolumeResolution::Whole;
    // A note that replaces a sounding voice, or a key off that cuts it, fades the old voice out
    // and the new one in over about a millisecond (fading_voices.h), as the trackers' players
    // mix; off, the show's rule: the voice changes on one frame. A load keeps it.
    bool noteFades = false;
    uint16_t fadeStepDelay = 0;  // milliseconds per master-volume step of the stop fade
    // Lowered by the stop fade while the interrupt reads it once per tick.
    std::atomic<uint8_t> masterVolume{0};
    // Held: the sound interrupt plays silence and the song stands still (a pause).
    std::atomic<bool> held{false};
    // Channels mixed at volume 0, bit n for channel n; their voices run on unheard.
    std::atomic<uint32_t> mutedChannels{0};
    platform::FarPtr previousVector;  // the card's interrupt vector before initSound
};

PlayerSettings& settings();

// The last load step: amplification 31, smoothing passes 1, interpolation off; the channels
// take the Module's channel panning.
void applyAfterLoadSettings();

}  // namespace playback
