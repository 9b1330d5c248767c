// modplay: plays module files on the virtual PC with the intro's player, renders one to a
// sound file, or describes them.
#include "platform/hosts/headless/headless_host.h"
#include "platform/hosts/terminal/terminal_host.h"
#include "platform/machine/program_run.h"
#include "player/loading/load_driver.h"
#include "player/loading/module.h"
#include "player/playback/song_length.h"
#include "player/playback/song_subsongs.h"
#include "programs/modplay/clock_text.h"
#include "programs/modplay/command_line.h"
#include "programs/modplay/display_text.h"
#include "programs/modplay/module_info.h"
#include "programs/modplay/module_names.h"
#include "programs/modplay/pattern_text.h"
#include "programs/modplay/playback_session.h"
#include "programs/modplay/playlist.h"
#include "programs/modplay/standard_output.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using modplay::kAllPlayed, modplay::kBadUsage, modplay::kSomeFailed;

// --info measures a song at the default rate.
constexpr uint32_t kInfoRate = 44100;

// Loads the file from the machine's data directory and prints what was loaded, as text or as
// one JSON object; ends the program with the load's result.
void showInfo(const std::string& fileName, const std::string& shownName, bool json) {
    player::loadModule(fileName, player::kLoadOnly);
    const player::PlayerError error = player::playerError();
    if (!error.ok() || !player::moduleLoaded()) {
        std::fprintf(stderr, "modplay: %s: %s\n", modplay::printableName(shownName).c_str(),
                     modplay::loadFailure(error, shownName).c_str());
        player::releaseModule();
        platform::pc().dos.halt(kSomeFailed);
    }
    if (!player::loadWarning().empty())
        std::fprintf(stderr, "modplay: %s: warning: %s\n", modplay::printableName(shownName).c_str(),
                     player::loadWarning().c_str());
    const modplay::ModuleNames names = modplay::readNames(shownName, player::currentModule().sourceFormat);
    std::string description = json ? "" : modplay::describeModule(names);
    // Last: the runs leave the playback state as the songs' ends left it.
    const std::vector<playback::Subsong> songs = playback::findSubsongs(kInfoRate, playback::kLongestSong);
    if (json) {
        std::printf("%s", modplay::describeModuleJson(shownName, names, songs).c_str());
    } else {
        std::printf("File: %s\n%s%s", modplay::printableName(shownName).c_str(), description.c_str(),
                    modplay::describeSongs(songs).c_str());
    }
    modplay::flushStandardOutput();
    player::releaseModule();
}

// Why the file cannot be a module, before the player tries it; nothing when it may be one.
std::optional<std::string> unreadable(const std::string& file) {
    std::error_code ec;
    auto status = std::filesystem::status(file, ec);
    if (!std::filesystem::exists(status)) return "no such file";
    if (std::filesystem::is_directory(status)) return "is a directory, not a module file (--recursive plays the modules in it)";
    if (!std::filesystem::is_regular_file(status)) return "is not a regular file";
    if (access(file.c_str(), R_OK) != 0) return std::string("cannot be read: ") + std::strerror(errno);
    return std::nullopt;
}

void reportUnreadable(const std::string& file, const std::string& why) {
    std::fprintf(stderr, "modplay: %s: %s\n", modplay::printableName(file).c_str(), why.c_str());
}

// The terminal host of modplay's plays: without an audio device it says so once for the whole
// run, not once a file.
class PlayingHost : public platform::TerminalHost {
protected:
    void noAudioDevice(const std::string& why) override {
        static bool said = false;
        if (!said) std::fprintf(stderr, "modplay: no audio device (%s): playing silently\n", why.c_str());
        said = true;
    }
};

// Where a file plays: in real time on the terminal and the audio device, or in virtual time
// (rendering, measuring), its sound handed to `soundSink`.
struct HostChoice {
    bool headless = false;
    std::function<void(const int16_t*, size_t, platform::SoundFormat)> soundSink;
};

std::unique_ptr<platform::Host> makeHost(const HostChoice& choice) {
    if (!choice.headless) return std::make_unique<PlayingHost>();
    platform::HeadlessHost::Options o;
    o.soundSink = choice.soundSink;
    return std::make_unique<platform::HeadlessHost>(std::move(o));
}

// Runs one file on a fresh machine whose data directory is the file's folder. Returns the
// program's exit code for that file.
int runFile(const programs::MachineOptions& machine, const HostChoice& hostChoice, const std::string& file,
            const std::function<void(const std::string&, const std::string&)>& program) {
    if (auto why = unreadable(file)) {
        reportUnreadable(file, *why);
        return modplay::kFailed;
    }
    std::filesystem::path path(file);
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::string name = path.filename().string();
    std::unique_ptr<platform::Host> host = makeHost(hostChoice);
    return platform::runProgram(*host, programs::machineConfig(machine, folder), "modplay",
                                [&] { program(name, file); });
}

// The file's songs (the first and its subsongs) as `play` would play them, from runs of its
// sequencer on a quiet machine of its own (a run on the playing machine would leave its traces
// in the play); none when it does not load.
std::vector<playback::Subsong> measureFile(programs::MachineOptions machine, const std::string& file,
                                           const modplay::PlayOptions& play) {
    machine.verbose = false;
    std::vector<playback::Subsong> songs;
    runFile(machine, HostChoice{true, nullptr}, file,
            [&](const std::string& name, const std::string&) { songs = modplay::measureSongs(name, play); });
    return songs;
}

// The song of `songs` that `play` names (its subsong): where it starts and how long it is.
// False when the file has no such song (a message has been given).
bool chooseSong(const std::vector<playback::Subsong>& songs, int subsong, const std::string& file,
                modplay::PlayOptions& play) {
    play.subsong = subsong;
    play.subsongs = int(songs.size());
    play.songStart = 0;
    play.length = 0;
    if (songs.empty()) return true;  // it does not load: the play says why
    if (subsong >= int(songs.size())) {
        std::fprintf(stderr, "modplay: %s: --subsong %d: the file has %zu song%s\n",
                     modplay::printableName(file).c_str(), subsong + 1, songs.size(), songs.size() > 1 ? "s" : "");
        return false;
    }
    play.songStart = songs[size_t(subsong)].firstOrder;
    play.length = songs[size_t(subsong)].seconds.value_or(0);
    return true;
}

// --info, or --dump-patterns.
int describeFiles(const modplay::CommandLine& line) {
    // As JSON: an array with one object per file that loaded.
    int failed = 0;
    bool first = true;
    if (line.json) std::printf("[");
    for (const std::string& file : line.files) {
        if (line.json && !first && !unreadable(file)) std::printf(",\n ");
        modplay::flushStandardOutput();
        int code = runFile(line.machine, HostChoice{true, nullptr}, file,
                           [&](const std::string& name, const std::string& shown) {
                               if (line.dumpPatterns) modplay::showPatterns(name, shown, line.json);
                               else showInfo(name, shown, line.json);
                           });
        if (code > 128) return code;
        failed += code != 0;
        first = first && code != 0;
    }
    if (line.json) std::printf("]\n");
    return failed ? kSomeFailed : kAllPlayed;
}

// The words for a run ended by a signal, and its exit code (128 + the signal's number).
int endedBySignal(int code, const std::string& what) {
    const char* name = sigabbrev_np(code - 128);
    std::fprintf(stderr, "modplay: ended by SIG%s (%s)%s\n", name ? name : "?", strsignal(code - 128), what.c_str());
    return code;
}

// True when `output` names the file at `input` (the same file, by any name or link).
bool sameFile(const std::string& output, const std::string& input) {
    struct stat a {}, b {};
    return ::stat(output.c_str(), &a) == 0 && ::stat(input.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

int renderFile(modplay::CommandLine& line) {
    const std::string& file = line.files[0];
    if (line.output != "-" && sameFile(line.output, file)) {
        std::fprintf(stderr, "modplay: -o %s: that is the module being rendered\n",
                     modplay::printableName(line.output).c_str());
        return kBadUsage;
    }
    // A device or a pipe (/dev/stdout, a named pipe) is written as WAV without an extension.
    std::error_code ec;
    const bool device = line.output.rfind("/dev/", 0) == 0 ||
                        (std::filesystem::exists(line.output, ec) && !std::filesystem::is_regular_file(line.output, ec));
    if (!line.format && !device && !platform::soundFileFormatFor(line.output)) {
        std::fprintf(stderr, "modplay: -o %s: the extension names no format modplay writes (%s; or --format)\n",
                     modplay::printableName(line.output).c_str(), platform::kSoundFileExtensions);
        return kBadUsage;
    }
    if (auto why = unreadable(file)) {
        reportUnreadable(file, *why);
        return kSomeFailed;
    }
    modplay::SongRender render;
    const platform::SoundFileFormat fileFormat =
        line.format.value_or(platform::soundFileFormatFor(line.output).value_or(platform::SoundFileFormat::Wav));
    // Opus takes a few rates only: 48000 Hz unless one of them is asked for.
    uint32_t rate = line.rateGiven ? line.play.rate : 0;
    if (fileFormat == platform::SoundFileFormat::Opus) rate = platform::soundFileRateFor(fileFormat, rate ? rate : 44100);
    if (std::string error = render.open(line.output, line.force, fileFormat, rate);
        !error.empty()) {
        std::fprintf(stderr, "modplay: %s: %s\n", modplay::printableName(render.targetName()).c_str(), error.c_str());
        return kSomeFailed;
    }
    modplay::PlayOptions& play = line.play;
    render.limitSeconds(play.seconds);
    HostChoice rendering{true, [&render](const int16_t* samples, size_t frames, platform::SoundFormat format) {
                             render.played(samples, frames, format);
                         }};
    play.rendering = true;
    play.progress = false;
    play.render = &render;
    const std::vector<playback::Subsong> songs = measureFile(line.machine, file, play);
    // One song, or each of them in turn into the one file.
    const int first = line.allSubsongs ? 0 : line.subsong;
    const int last = line.allSubsongs ? std::max(int(songs.size()), 1) - 1 : line.subsong;
    double declared = 0;
    for (int k = first; k <= last && k < int(songs.size()); ++k) declared += songs[size_t(k)].seconds.value_or(0);
    if (line.allSubsongs && render.wantsLength() && play.loops == 0 && play.seconds <= 0) render.declareSeconds(declared);
    int code = modplay::kPlayed;
    for (int k = first; k <= last && code == modplay::kPlayed; ++k) {
        if (!chooseSong(songs, k, file, play)) {
            code = kSomeFailed;
            break;
        }
        if (k > first) render.startNextSong();
        code = runFile(line.machine, rendering, file, [&play](const std::string& name, const std::string& shown) {
            modplay::playModule(name, shown, play);
        });
    }
    const std::string target = modplay::printableName(render.targetName());
    if (std::string error = render.finish(code == modplay::kPlayed); !error.empty() && code <= 128) {
        std::fprintf(stderr, "modplay: %s: %s\n", target.c_str(), error.c_str());
        code = kSomeFailed;
    }
    if (code > 128) return endedBySignal(code, line.output == "-" ? "" : "; " + target + " is not written");
    return code == modplay::kPlayed ? kAllPlayed : kSomeFailed;
}

int playFiles(modplay::CommandLine& line) {
    modplay::PlayOptions& play = line.play;
    play.progress = isatty(STDERR_FILENO) != 0;
    std::vector<bool> failedFiles(line.files.size(), false);
    int subsong = line.subsong;
    for (size_t i = 0; i < line.files.size();) {
        const std::string& file = line.files[i];
        const std::vector<playback::Subsong> songs =
            unreadable(file) ? std::vector<playback::Subsong>{} : measureFile(line.machine, file, play);
        int code = modplay::kFailed;
        if (chooseSong(songs, subsong, file, play))
            code = runFile(line.machine, HostChoice{}, file, [&play](const std::string& name, const std::string& shown) {
                modplay::playModule(name, shown, play);
            });
        if (code == modplay::kQuit) break;
        if (code > 128) return code;  // ended by a signal: 128 + its number, as shells count
        failedFiles[i] = code != modplay::kPlayed && code != modplay::kPrevious && code != modplay::kNextSubsong &&
                         code != modplay::kPreviousSubsong;
        // The next song: another subsong of this file, or the next or previous file.
        if (code == modplay::kNextSubsong || (code == modplay::kPlayed && line.allSubsongs && subsong + 1 < play.subsongs)) {
            ++subsong;
            continue;
        }
        if (code == modplay::kPreviousSubsong) {
            --subsong;
            continue;
        }
        subsong = line.allSubsongs ? 0 : line.subsong;
        if (code == modplay::kPrevious) i = i > 0 ? i - 1 : 0;
        else ++i;
        // --loop-list: the list again, unless not one of its files played.
        if (i == line.files.size() && line.loopList &&
            std::find(failedFiles.begin(), failedFiles.end(), false) != failedFiles.end())
            i = 0;
    }
    return std::find(failedFiles.begin(), failedFiles.end(), true) != failedFiles.end() ? kSomeFailed : kAllPlayed;
}

// SIGQUIT (Ctrl-\) and SIGHUP (the terminal gone) end the run as SIGINT and SIGTERM do: through
// the exit procedures, which put the terminal back and end the progress line. No SA_RESTART:
// a write blocked on a full pipe is interrupted.
extern "C" void onQuitSignal(int sig) { platform::requestQuitFromSignal(128 + sig); }

void routeQuitSignals() {
    struct sigaction sa {};
    sa.sa_handler = onQuitSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGQUIT, SIGHUP, SIGINT, SIGTERM}) sigaction(sig, &sa, nullptr);
}

// The files the command line names, its playlists' and its folders' files in their place;
// nothing when one cannot be read (a message has been given).
std::optional<std::vector<std::string>> listedFiles(const modplay::CommandLine& line) {
    std::vector<std::string> files;
    for (const std::string& list : line.playlists) {
        std::string error;
        std::optional<std::vector<std::string>> listed = modplay::readPlaylist(list, error);
        if (!listed) {
            std::fprintf(stderr, "modplay: --playlist %s: %s\n", modplay::printableName(list).c_str(), error.c_str());
            return std::nullopt;
        }
        files.insert(files.end(), listed->begin(), listed->end());
    }
    for (const std::string& file : line.files) {
        std::error_code ec;
        if (!line.recursive || !std::filesystem::is_directory(file, ec)) {
            files.push_back(file);
            continue;
        }
        const std::vector<std::string> found = modplay::modulesUnder(file);
        if (found.empty()) std::fprintf(stderr, "modplay: %s: no modules in it\n", modplay::printableName(file).c_str());
        files.insert(files.end(), found.begin(), found.end());
    }
    if (line.shuffle) modplay::shuffleFiles(files);
    return files;
}

int run(int argc, char** argv) {
    modplay::CommandLine line;
    if (std::optional<int> code = modplay::readCommandLine(argc, argv, line)) return *code;
    std::optional<std::vector<std::string>> files = listedFiles(line);
    if (!files) return kSomeFailed;
    if (files->empty()) return kSomeFailed;
    line.files = *files;
    if (!line.output.empty() && line.files.size() != 1) {
        std::fprintf(stderr, "modplay: -o renders exactly one file\n");
        return kBadUsage;
    }
    routeQuitSignals();
    if (line.info || line.dumpPatterns) return describeFiles(line);
    if (!line.output.empty()) return renderFile(line);
    return playFiles(line);
}

}  // namespace

int main(int argc, char** argv) {
    int code = run(argc, argv);
    if (const int failure = modplay::standardOutputFailure()) {
        std::fprintf(stderr, "modplay: cannot write to standard output: %s\n", std::strerror(failure));
        if (code == kAllPlayed) code = kSomeFailed;
    }
    return code;
}
