// modplay's playing side: one module played on the virtual PC's card through the player's
// control interface, in real time on the audio device or rendered to a WAV file in virtual
// time, with a one-line progress display.
#pragma once

#include <cstdint>
#include <string>

namespace modplay {

struct PlayOptions {
    uint8_t mode = 1;
    uint16_t rate = 44100;
    bool interpolation = true;
    uint8_t amplification = 50;
    bool loop = false;
    int8_t panning = 42;
    uint8_t volume = 64;
    uint8_t smoothing = 1;  // passes; 0 = off
    double seconds = 0;     // 0: no bound but the song's end (and the default bound when rendering)
    bool rendering = false;
    bool progress = false;  // the progress line on standard error
};

// Program exit codes of one file's run.
inline constexpr int kPlayed = 0, kFailed = 1, kQuit = 3;
inline constexpr double kDefaultRenderBound = 30 * 60;

// Runs on the machine: plays `fileName` from the data directory, ends the program with one
// of the codes above. `shownName` is the name used in messages.
[[noreturn]] void playModule(const std::string& fileName, const std::string& shownName, const PlayOptions& options);

}  // namespace modplay
