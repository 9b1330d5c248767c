// Moving the playing song to another place: to the first row at or after a time, or to an
// order position. A run of the sequencer from the song's start finds the row and leaves the
// song's state as playing up to it left it (speed, tempo, volumes, effect memories); the
// voices themselves are cut, so the notes that sounded before are silent until the next ones.
#pragma once

#include <optional>

namespace playback {

struct SongPlace {
    bool placed = false;            // false: the song ends before that place (it is stopped)
    std::optional<double> seconds;  // when the place starts, seconds from the first row
};

// Runs on the machine between the start of playback and its stop. The row at or after
// `seconds` from the first row. `songStart`: the order position the song (a subsong) starts
// at, played from there as from its start.
SongPlace seekToTime(double seconds, int songStart = 0);
// The first row the song plays at order position `order` or after it; an order the song
// never reaches is started directly, at its first row (no time known then). Not placed when
// there is no playable order from `order` on.
SongPlace seekToOrder(int order, int songStart = 0);

}  // namespace playback
