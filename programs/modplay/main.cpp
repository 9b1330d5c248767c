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
#include "programs/modplay/module_sources.h"
#include "programs/modplay/pattern_text.h"
#include "programs/modplay/playback_session.h"
#include "programs/modplay/playlist.h"
#include "programs/modplay/standard_output.h"

#include <algorithm>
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

// Loads the file from the machine's data directory and describes what was loaded, as text or
// as one JSON object, into `described`; ends the program with the load's result.
void describeModule(const std::string& fileName, const std::string& shownName, bool json, std::string& described) {
    modplay::loadToDescribe(fileName, shownName, kSomeFailed);
    if (!player::loadWarning().empty())
        std::fprintf(stderr, "modplay: %s: warning: %s\n", modplay::printableName(shownName).c_str(),
                     player::loadWarning().c_str());
    const modplay::ModuleNames names = modplay::readNames(fileName, player::currentModule().sourceFormat);
    const std::string description = json ? "" : modplay::describeModule(names);
    // Last: the runs leave the playback state as the songs' ends left it.
    const std::vector<playback::Subsong> songs = playback::findSubsongs(kInfoRate, playback::kLongestSong);
    if (json) described = modplay::describeModuleJson(shownName, names, songs);
    else described = "File: " + modplay::printableName(shownName) + "\n" + description + modplay::describeSongs(songs);
    player::releaseModule();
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
    std::string signalNote;  // what the one line of a run ended by a signal adds (a render's file)
};

// The virtual-time host whose run, ended by a signal, says in the same line what became of the
// render ("ended by SIGTERM; song.wav is not written").
class RenderingHost : public platform::HeadlessHost {
public:
    RenderingHost(Options options, std::string signalNote)
        : HeadlessHost(std::move(options)), signalNote_(std::move(signalNote)) {}
    platform::OutputsEnd programEnded(int exitCode) override {
        platform::OutputsEnd end = HeadlessHost::programEnded(exitCode);
        if (platform::signalExitCode() != 0 && !signalNote_.empty())
            end.kept += (end.kept.empty() ? "" : "; ") + signalNote_;
        return end;
    }

private:
    std::string signalNote_;
};

std::unique_ptr<platform::Host> makeHost(const HostChoice& choice) {
    if (!choice.headless) return std::make_unique<PlayingHost>();
    platform::HeadlessHost::Options o;
    o.soundSink = choice.soundSink;
    return std::make_unique<RenderingHost>(std::move(o), choice.signalNote);
}

// Runs one module on a fresh machine that holds it. Returns the program's exit code for it.
int runFile(const programs::MachineOptions& machine, const HostChoice& hostChoice, const modplay::MachineModule& module,
            const std::function<void(const std::string&, const std::string&)>& program) {
    std::unique_ptr<platform::Host> host = makeHost(hostChoice);
    platform::MachineConfig config = programs::machineConfig(machine, module.folder);
    config.memoryFiles = module.memoryFiles;
    return platform::runProgram(*host, std::move(config), "modplay", [&] { program(module.name, module.shown); });
}

// The module's songs (the first and its subsongs) as `play` would play them, from runs of its
// sequencer on a quiet machine of its own (a run on the playing machine would leave its traces
// in the play); none when it does not load.
std::vector<playback::Subsong> measureFile(programs::MachineOptions machine, const modplay::MachineModule& module,
                                           const modplay::PlayOptions& play, int& code,
                                           const std::string& signalNote = "") {
    machine.verbose = false;
    std::vector<playback::Subsong> songs;
    code = runFile(machine, HostChoice{true, nullptr, signalNote}, module,
                   [&](const std::string& name, const std::string&) { songs = modplay::measureSongs(name, play); });
    return songs;
}

// 128 + N once signal N has come, else 0. A run ended by the signal has said so in its line;
// when it came after the run `runCode` is of (as the machine went), it is said now.
int signalledEnd(int runCode, const std::string& note = "") {
    const int signal = platform::signalExitCode();
    if (signal != 0 && runCode != signal)
        std::fprintf(stderr, "modplay: ended by %s%s\n", platform::signalName(signal).c_str(),
                     note.empty() ? "" : ("; " + note).c_str());
    return signal;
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
int describeFiles(const modplay::CommandLine& line, const std::vector<modplay::ModuleItem>& items) {
    // As JSON: an array with one object per module that loaded.
    int failed = 0;
    bool first = true;
    if (line.json) std::printf("[");
    for (const modplay::ModuleItem& item : items) {
        modplay::flushStandardOutput();
        const std::optional<modplay::MachineModule> module = modplay::openModule(item);
        std::string described;
        const int code = !module ? modplay::kFailed
                                 : runFile(line.machine, HostChoice{true, nullptr, ""}, *module,
                                           [&](const std::string& name, const std::string& shown) {
                                               if (line.dumpPatterns) modplay::describePatterns(name, shown, line.json, described);
                                               else describeModule(name, shown, line.json, described);
                                           });
        if (const int signal = signalledEnd(code)) return signal;
        if (code > 128) return code;
        failed += code != 0;
        if (code != 0) continue;
        std::printf("%s%s", line.json && !first ? ",\n " : "", described.c_str());
        first = false;
    }
    if (line.json) std::printf("]\n");
    modplay::flushStandardOutput();
    return failed ? kSomeFailed : kAllPlayed;
}

// True when `output` names the file at `input` (the same file, by any name or link).
bool sameFile(const std::string& output, const std::string& input) {
    struct stat a {}, b {};
    return ::stat(output.c_str(), &a) == 0 && ::stat(input.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

// Why -o cannot take the render: it names the module itself, or no format by its extension.
bool badRenderTarget(const modplay::CommandLine& line, const modplay::ModuleItem& item) {
    if (line.output != "-" && sameFile(line.output, item.path)) {
        std::fprintf(stderr, "modplay: -o %s: that is the module being rendered\n",
                     modplay::printableName(line.output).c_str());
        return true;
    }
    // A device or a pipe (/dev/stdout, a named pipe) is written as WAV without an extension.
    std::error_code ec;
    const bool device = line.output.rfind("/dev/", 0) == 0 ||
                        (std::filesystem::exists(line.output, ec) && !std::filesystem::is_regular_file(line.output, ec));
    if (!line.format && !device && !platform::soundFileFormatFor(line.output)) {
        std::fprintf(stderr, "modplay: -o %s: the extension names no format modplay writes (%s; or --format)\n",
                     modplay::printableName(line.output).c_str(), platform::kSoundFileExtensions);
        return true;
    }
    return false;
}

// The render's file opened in the format -o or --format names; false when it cannot be (a
// message has been given).
bool openRender(const modplay::CommandLine& line, modplay::SongRender& render) {
    const platform::SoundFileFormat fileFormat =
        line.format.value_or(platform::soundFileFormatFor(line.output).value_or(platform::SoundFileFormat::Wav));
    // Opus takes a few rates only: 48000 Hz unless one of them is asked for.
    uint32_t rate = line.rateGiven ? line.play.rate : 0;
    if (fileFormat == platform::SoundFileFormat::Opus) rate = platform::soundFileRateFor(fileFormat, rate ? rate : 44100);
    if (std::string error = render.open(line.output, line.force, fileFormat, rate); !error.empty()) {
        std::fprintf(stderr, "modplay: %s: %s\n", modplay::printableName(render.targetName()).c_str(), error.c_str());
        return false;
    }
    return true;
}

int renderFile(modplay::CommandLine& line, const modplay::ModuleItem& item) {
    if (badRenderTarget(line, item)) return kBadUsage;
    const std::optional<modplay::MachineModule> module = modplay::openModule(item);
    if (!module) return kSomeFailed;
    modplay::SongRender render;
    if (!openRender(line, render)) return kSomeFailed;
    modplay::PlayOptions& play = line.play;
    render.limitSeconds(play.seconds);
    const std::string target = modplay::printableName(render.targetName());
    const std::string signalNote = line.output == "-" ? "" : target + " is not written";
    HostChoice rendering{true,
                         [&render](const int16_t* samples, size_t frames, platform::SoundFormat format) {
                             render.played(samples, frames, format);
                         },
                         signalNote};
    play.rendering = true;
    play.progress = false;
    play.render = &render;
    // The file's songs are measured only for what needs them: a subsong other than the first,
    // all of them, --loop (the song's length bounds the passes) or a stream whose header
    // states its length. The first song starts at the first order and a file's header is
    // written when the render is complete, so a plain render does without (a file that does
    // not load is said so by the render itself).
    const bool songsNeeded = line.allSubsongs || line.subsong != 0 || play.loops != 0 || render.wantsLength();
    int measured = 0;
    const std::vector<playback::Subsong> songs =
        songsNeeded ? measureFile(line.machine, *module, play, measured, signalNote) : std::vector<playback::Subsong>{};
    if (const int signal = signalledEnd(measured, signalNote)) return signal;
    // One song, or each of them in turn into the one file.
    const int first = line.allSubsongs ? 0 : line.subsong;
    const int last = line.allSubsongs ? std::max(int(songs.size()), 1) - 1 : line.subsong;
    double declared = 0;
    for (int k = first; k <= last && k < int(songs.size()); ++k) declared += songs[size_t(k)].seconds.value_or(0);
    if (line.allSubsongs && render.wantsLength() && play.loops == 0 && play.seconds <= 0) render.declareSeconds(declared);
    int code = modplay::kPlayed;
    for (int k = first; k <= last && code == modplay::kPlayed; ++k) {
        if (!chooseSong(songs, k, item.shown, play)) {
            code = kSomeFailed;
            break;
        }
        if (k > first) render.startNextSong();
        code = runFile(line.machine, rendering, *module, [&play](const std::string& name, const std::string& shown) {
            modplay::playModule(name, shown, play);
        });
    }
    // A signal, also one after the last run: the file is not put in place.
    if (const int signal = signalledEnd(code, signalNote)) code = signal;
    if (std::string error = render.finish(code == modplay::kPlayed); !error.empty() && code <= 128) {
        std::fprintf(stderr, "modplay: %s: %s\n", target.c_str(), error.c_str());
        code = kSomeFailed;
    }
    if (code > 128) return code;
    // A note only about a render that is in place.
    if (code == modplay::kPlayed && render.wasStoppedAtBound())
        std::fprintf(stderr, "%s\n", modplay::stoppedAtBoundText(module->shown).c_str());
    return code == modplay::kPlayed ? kAllPlayed : kSomeFailed;
}

int playFiles(modplay::CommandLine& line, const std::vector<modplay::ModuleItem>& items) {
    modplay::PlayOptions& play = line.play;
    play.progress = isatty(STDERR_FILENO) != 0;
    std::vector<bool> failedFiles(items.size(), false);
    int subsong = line.subsong;
    for (size_t i = 0; i < items.size();) {
        const std::optional<modplay::MachineModule> module = modplay::openModule(items[i]);
        int measured = 0;
        const std::vector<playback::Subsong> songs =
            module ? measureFile(line.machine, *module, play, measured) : std::vector<playback::Subsong>{};
        if (const int signal = signalledEnd(measured)) return signal;
        int code = modplay::kFailed;
        if (module && chooseSong(songs, subsong, module->shown, play))
            code = runFile(line.machine, HostChoice{}, *module, [&play](const std::string& name, const std::string& shown) {
                modplay::playModule(name, shown, play);
            });
        if (const int signal = signalledEnd(code)) return signal;  // 128 + its number, as shells count
        if (code == modplay::kQuit) break;
        if (code > 128) return code;  // SIGQUIT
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
        if (i == items.size() && line.loopList &&
            std::find(failedFiles.begin(), failedFiles.end(), false) != failedFiles.end())
            i = 0;
    }
    return std::find(failedFiles.begin(), failedFiles.end(), true) != failedFiles.end() ? kSomeFailed : kAllPlayed;
}

// SIGQUIT (Ctrl-\) ends the run as SIGINT, SIGTERM and SIGHUP do (platform::SignalRoute):
// through the exit procedures, which put the terminal back and end the progress line. No
// SA_RESTART: a write blocked on a full pipe is interrupted.
extern "C" void onQuitSignal(int sig) { platform::requestQuitFromSignal(128 + sig); }

void routeQuitSignal() {
    struct sigaction sa {};
    sa.sa_handler = onQuitSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGQUIT, &sa, nullptr);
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
    // One route for the whole run, not one a file: a signal between two files (while a render's
    // file is made, say) is taken as one during them, and the runs after it end at once.
    platform::SignalRoute signals;
    routeQuitSignal();
    std::optional<std::vector<std::string>> files = listedFiles(line);
    if (!files) return kSomeFailed;
    if (files->empty()) return kSomeFailed;
    line.files = *files;
    if (!line.output.empty() && line.files.size() != 1) {
        std::fprintf(stderr, "modplay: -o renders exactly one file\n");
        return kBadUsage;
    }
    const std::vector<modplay::ModuleItem> items = modplay::moduleItems(line.files);
    if (!line.output.empty() && items.size() != 1) {
        std::fprintf(stderr, "modplay: -o renders exactly one module; %s holds %zu\n",
                     modplay::printableName(line.files[0]).c_str(), items.size());
        return kBadUsage;
    }
    if (line.info || line.dumpPatterns) return describeFiles(line, items);
    if (!line.output.empty()) return renderFile(line, items[0]);
    return playFiles(line, items);
}

}  // namespace

int main(int argc, char** argv) {
    int code = run(argc, argv);
    // A signal after the last file's run, which has not said so; or SIGQUIT, modplay's own.
    if (const int signal = signalledEnd(code)) {
        code = signal;
    } else if (code == 128 + SIGQUIT) {
        std::fprintf(stderr, "modplay: ended by %s\n", platform::signalName(code).c_str());
    }
    if (const int failure = modplay::standardOutputFailure()) {
        std::fprintf(stderr, "modplay: cannot write to standard output: %s\n", std::strerror(failure));
        if (code == kAllPlayed) code = kSomeFailed;
    }
    return code;
}
