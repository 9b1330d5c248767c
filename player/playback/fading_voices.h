// Note fades and volume ramps: when a note replaces a sounding voice (a new note, a
// retrigger, a sample offset) or a key off cuts it, a copy of the old voice goes on sounding
// from where it was and fades to silence, while the new voice fades in; and a voice whose
// volumes change at a tick moves to the new ones over the same times. So the trackers' players
// mix, and a note or volume change far from zero does not click. Measured on openmpt123 (xmp
// ramps too, over about 2.5 ms): linear, down over 952 and up over 363 microseconds (42 and 16
// frames at 44100 Hz, 46 and 17 at 48000 Hz).
//
// A ramp is the voice as mixed at its new volumes plus a copy of it, started from the voice's
// state at the ramp's first frame and stepping with it, at the difference of the old volumes
// less the new ones, fading out: the sum goes linearly from the old volumes to the new. A
// note's fade-in is the ramp from silence. The copies are mixed frame by frame through the rows
// the voices index, one row a frame, into the span's accumulators.
//
// One fade out and one ramp a channel, in fixed slots of the mixer's state: nothing is
// allocated on the mixing path. Voices in EMS are not faded (the page frame holds the live
// voices').
#pragma once

#include "platform/machine/memory.h"
#include "player/playback/channel.h"
#include "player/playback/player_settings.h"

#include <array>
#include <cstdint>

namespace playback {

struct Player;
enum class SampleAddressing : uint8_t;

inline constexpr uint32_t kFadeInMicroseconds = 363;
inline constexpr uint32_t kFadeOutMicroseconds = 952;

// Frames a fade of `microseconds` lasts at `rate` Hz (at least one).
constexpr uint16_t fadeFrames(uint32_t rate, uint32_t microseconds) {
    const uint32_t frames = (rate * microseconds + 500000) / 1000000;
    return uint16_t(frames == 0 ? 1 : frames);
}
static_assert(fadeFrames(44100, kFadeOutMicroseconds) == 42 && fadeFrames(44100, kFadeInMicroseconds) == 16);
static_assert(fadeFrames(48000, kFadeOutMicroseconds) == 46 && fadeFrames(48000, kFadeInMicroseconds) == 17);

// The volumes a voice is mixed at (mix, left, right), or a ramp's differences of them.
struct FadeVolumes {
    int32_t mix = 0, left = 0, right = 0;
    bool operator==(const FadeVolumes&) const = default;
};

// A copy of a voice, the volumes it is mixed at (in a ramp up, below 0: taken off) and how far
// its fade has gone: at its frame k the copy sounds at (length - 1 - k) / length of them.
struct FadeSlot {
    Channel voice;
    FadeVolumes volumes;
    uint16_t done = 0;
    uint16_t length = 0;
};

struct FadingVoices {
    std::array<FadeSlot, kMaxChannels> out;   // the replaced voices, fading out
    std::array<FadeSlot, kMaxChannels> ramp;  // the voices' ramps to their new volumes
    // The volumes each channel's voice was last mixed at (0 after it was replaced).
    std::array<FadeVolumes, kMaxChannels> mixed{};
    // Bit n for channel n: a fade out, a ramp under way; a channel with volumes mixed.
    uint32_t fadingOut = 0, ramping = 0, sounding = 0;

    bool on(int channel) const { return ((fadingOut | ramping | sounding) >> channel & 1) != 0; }
    void clear() {
        fadingOut = ramping = sounding = 0;
        mixed.fill({});
    }
};

// Where a span's fades are added: its frames (2 values a frame in stereo, 1 in mono) in
// `acc`, of which the first `blockValues` are cleared by the first fade unless `accCleared`
// (the values after them, the span's part, are cleared already).
struct FadeTarget {
    platform::Memory& memory;
    const int16_t* rows;
    bool stereo;
    SampleAddressing addressing;
    InterpolationForm interpolation;
    int32_t* acc;
    int frames;
    int blockValues;
    bool& accCleared;
};

// The sequencer, just before the voice of `c` (one of p's channels) is started again or cut:
// with note fades on, a sounding voice goes on as a fading copy, and the voice that the next
// span mixes ramps up from silence.
void voiceReplaced(Player& p, Channel& c);

// The mixer, with note fades on, before channel `channel`'s voice is mixed into a span: a ramp
// when the voice's volumes changed since the last span, and the channel's fades, for the
// span's frames. `live` is the channel's voice as the span begins.
void mixChannelFades(FadingVoices& fades, int channel, const Channel& live, FadeTarget& target);

// The volumes `c` is mixed at now (none when it is not active).
inline FadeVolumes volumesOf(const Channel& c) {
    if (!c.active) return {};
    return {c.mixVolume, c.leftVolume, c.rightVolume};
}

// mixFades inlined into the span's channel loop: most channels of most spans have no fade
// under way and volumes as last mixed, and need no call.
[[gnu::always_inline]] inline void mixFades(FadingVoices& fades, int channel, const Channel& live,
                                            FadeTarget& target) {
    if (((fades.fadingOut | fades.ramping) >> channel & 1) == 0 && volumesOf(live) == fades.mixed[size_t(channel)])
        return;
    mixChannelFades(fades, channel, live, target);
}

}  // namespace playback
