// A song's length from a run of its sequencer alone: ticks are counted, nothing is mixed, so
// a song of minutes takes milliseconds. The length runs from the first row to the song's end
// as the player plays it without --loop (end mode 1), as a render of it lasts.
#pragma once

#include "platform/host_options.h"

#include <optional>
#include <string>

namespace modplay {

// Runs on the machine, with the Module loaded and playback not started; the playback state
// is left as the run ended it (a start resets what a song reads). Nothing when the song does
// not end within `boundSeconds`.
std::optional<double> dryRunSeconds(uint32_t rate, double boundSeconds);

// Loads `file` on a machine of its own and measures it; nothing when it does not load or end.
std::optional<double> measureFile(platform::HostOptions options, const char* argv0, const std::string& file,
                                  uint32_t rate);

// "m:ss" (or "h:mm:ss"), with tenths when asked.
std::string clockText(double seconds, bool tenths = false);

}  // namespace modplay
