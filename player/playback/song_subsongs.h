// The songs a module holds besides its first: orders that a play from the start never reaches
// each begin a song of their own (a game's several tunes in one file), as trackers and other
// players count them. Found by runs of the sequencer alone (song_length), each started at the
// first order no earlier run reached.
#pragma once

#include "player/playback/song_length.h"

#include <functional>
#include <optional>
#include <vector>

namespace playback {

struct Subsong {
    int firstOrder = 0;              // the order position it starts at
    std::optional<double> seconds;   // its length; nothing when it does not end within the bound
};

// The most subsongs listed: a file of more is a damaged one.
inline constexpr int kMostSubsongs = 256;

// Runs on the machine, with the Module loaded and playback not started. The first subsong is
// the song from its start; the others in order of their first order position. The playback
// state is left as the last run ended it (a start resets what a song reads).
std::vector<Subsong> findSubsongs(uint32_t rate, double boundSeconds);

// A stop-before test for runSequencer that begins the run at order position `order` (at its
// first row, the song's other state as at its start) and then asks `then` (none: never
// stops). For order 0 it is `then` itself.
std::function<bool(const RowStart&)> runFromOrder(int order, std::function<bool(const RowStart&)> then);

}  // namespace playback
