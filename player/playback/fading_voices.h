// Note fades: when a note replaces a sounding voice (a new note, a retrigger, a sample
// offset) or a key off cuts it, a copy of the old voice goes on sounding from where it was and
// fades to silence, while the new voice fades in; as the trackers' players mix, so that a note
// change far from zero does not click. Measured on openmpt123 (and within the range xmp
// plays): linear fades, out over 952 and in over 363 microseconds (42 and 16 frames at
// 44100 Hz, 46 and 17 at 48000 Hz).
//
// The fade-in is the new voice less a copy of it that fades out: the copy starts from the
// voice's state at its first mixed frame and follows its volumes and step, so that the sum
// rises linearly from the voice's first frame on. Both copies are mixed frame by frame through
// the rows the voices index, one row a frame, into the span's accumulators.
//
// One fade of each kind a channel, in fixed slots of the mixer's state: nothing is allocated
// on the mixing path. Voices in EMS are not faded (the page frame holds the live voices').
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

// A copy of a voice and how far its fade has gone: at its frame k the copy sounds at
// (length - 1 - k) / length of its volumes.
struct FadeSlot {
    Channel voice;
    uint16_t done = 0;
    uint16_t length = 0;
};

struct FadingVoices {
    std::array<FadeSlot, kMaxChannels> out;  // the replaced voices, fading out
    std::array<FadeSlot, kMaxChannels> in;   // the copies taken from the new voices' output
    // Bit n for channel n: a fade out, a fade in, a fade in to begin at the next span.
    uint32_t fadingOut = 0, fadingIn = 0, startingIn = 0;

    bool any() const { return (fadingOut | fadingIn | startingIn) != 0; }
    bool on(int channel) const { return ((fadingOut | fadingIn | startingIn) >> channel & 1) != 0; }
    void clear() { fadingOut = fadingIn = startingIn = 0; }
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
// span mixes fades in.
void voiceReplaced(Player& p, Channel& c);

// The mixer, before channel `channel`'s voice is mixed into a span: the channel's fades, for
// the span's frames. `live` is the channel's voice as the span begins.
void mixFades(FadingVoices& fades, int channel, const Channel& live, FadeTarget& target);

}  // namespace playback
