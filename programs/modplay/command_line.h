// modplay's command line: its options in a listener's words, every value checked before
// anything plays, and every usage error one line naming the option.
#pragma once

#include "platform/capture/sound/sound_encoder.h"
#include "programs/common/machine_options.h"
#include "programs/modplay/playback_session.h"

#include <optional>
#include <string>
#include <vector>

namespace modplay {

struct CommandLine {
    programs::MachineOptions machine;
    PlayOptions play;
    std::vector<std::string> files;
    std::string output;  // -o; empty: play
    std::optional<platform::SoundFileFormat> format;
    bool force = false, info = false, json = false;
    bool dumpPatterns = false;  // --dump-patterns
    bool rateGiven = false;  // --rate: the output has exactly that rate
    int subsong = 0;         // --subsong, from 0
    bool allSubsongs = false;
    bool shuffle = false, loopList = false, recursive = false;
    std::vector<std::string> playlists;  // --playlist
};

// Program exit codes.
inline constexpr int kAllPlayed = 0, kSomeFailed = 1, kBadUsage = 2;

// Reads the command line into `line`. Returns the exit code when the program ends here (help,
// version, a usage error, which has been reported), nothing when it goes on.
std::optional<int> readCommandLine(int argc, char** argv, CommandLine& line);

}  // namespace modplay
