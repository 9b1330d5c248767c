// modplay's playing side: one module played on the virtual PC's card through the player's
// control interface, in real time on the audio device or rendered to a sound file in virtual
// time, with a one-line progress display.
#pragma once

#include "player/playback/song_subsongs.h"
#include "programs/modplay/song_render.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace modplay {

// --loop without a count.
inline constexpr int kLoopForever = -1;
// --smoothing fitted.
inline constexpr int kFittedSmoothing = -1;

struct PlayOptions {
    uint8_t mode = 1;
    uint32_t rate = 44100;  // asked for; the card mixes at the nearest rate it plays
    bool interpolation = true;
    bool noteFades = true;  // fading_voices.h
    int amplification = -1;  // -1: by the song's channel count (automaticAmplification)
    int loops = 0;          // times the song starts again after its end (kLoopForever)
    int8_t panning = 42;
    uint8_t volume = 64;    // changed by + and - while playing, and kept for the next file
    // Passes of the averaging filter, 0 off (linear interpolation already has the trackers'
    // tone); kFittedSmoothing: the five-tap low-pass (playback::SmoothingFilter::Fitted).
    int smoothing = 0;
    double seconds = 0;     // 0: no bound but the song's end (and the default bound when rendering)
    bool rendering = false;
    bool progress = false;  // the progress line on standard error
    bool meters = false;    // and under it the level meters (level_meters.h)
    SongRender* render = nullptr;  // rendering: takes the card's output, says when the song is done
    double length = 0;      // the song's length for the progress line (0: not known)
    int startOrder = -1;    // >= 0: start at this order position
    double seekSeconds = -1;  // >= 0: start at the first row at or after this time
    uint32_t muted = 0;     // bit n: channel n + 1 unheard (changed by the keys 1..9, 0)
    uint32_t namedChannels = 0;  // the channels --mute and --solo name
    int songStart = 0;      // the order position the (sub)song starts at
    int subsong = 0, subsongs = 1;  // which of the file's songs plays (from 0), of how many
};

// modplay's level when none is asked for: 14 x the square root of the channel count. Channels
// sound together more or less at random, so their sum grows with the root of their number
// while the player gives each 1 / channels of the range: 4-channel MODs stay clear of
// clipping (28 against the show's 50) and a 32-channel song is not left quiet (79).
uint8_t automaticAmplification(int channels);

// Program exit codes of one file's run.
inline constexpr int kPlayed = 0, kFailed = 1, kQuit = 3, kPrevious = 4, kNextSubsong = 5, kPreviousSubsong = 6;
inline constexpr double kDefaultRenderBound = 30 * 60;

// Runs on the machine: the songs in `fileName` (the first and its subsongs) with their lengths
// as `o` would play them (on the card and at the rate it would mix at), from runs of its
// sequencer; none when it does not load. Quiet: notes and load errors are for the play itself.
std::vector<playback::Subsong> measureSongs(const std::string& fileName, const PlayOptions& o);

// The note of a render that stopped at kDefaultRenderBound because the song does not end.
std::string stoppedAtBoundText(const std::string& shownName);

// The keys while playing, as h or ? lists them.
std::string keysText();

// Runs on the machine: plays `fileName` from the data directory, ends the program with one
// of the codes above. `shownName` is the name used in messages and the progress line.
// Keys: those of keysText().
[[noreturn]] void playModule(const std::string& fileName, const std::string& shownName, PlayOptions& options);

}  // namespace modplay
