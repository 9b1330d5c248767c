// A song's length from a run of its sequencer alone: ticks are counted, nothing is mixed, so
// a song of minutes takes milliseconds. The length runs from the first row to the song's end
// as the player plays it once (end mode 1), as a render of it lasts.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace playback {

// The row the sequencer is about to play, and when it starts (seconds from the first row).
struct RowStart {
    uint8_t order = 0;
    uint8_t row = 0;
    double seconds = 0;
};

// The bound of a run measuring or seeking through a song: one that has not ended by then is
// taken as a song that does not end.
inline constexpr double kLongestSong = 6 * 3600;

struct DryRun {
    bool ended = false;             // the song came to its end
    bool stoppedBeforeRow = false;  // stopBefore said so: the row is the next one played
    double seconds = 0;             // from the first row to where the run stopped
};

// Runs on the machine, with the Module loaded: plays the song from its start without mixing,
// played once, until it ends, `boundSeconds` have passed or `stopBefore` (when given)
// says to stop before a row. The playback state is left where the run stopped: the next
// sub-step plays that row.
DryRun runSequencer(uint32_t rate, double boundSeconds, const std::function<bool(const RowStart&)>& stopBefore);

// Runs on the machine, with the Module loaded and playback not started; the playback state
// is left as the run ended it (a start resets what a song reads). Nothing when the song does
// not end within `boundSeconds`.
std::optional<double> dryRunSeconds(uint32_t rate, double boundSeconds);


}  // namespace playback
