// modplay: plays module files on the virtual PC with the intro's player, renders one to a WAV
// or FLAC file, or describes it.
#include "platform/capture/sound/sound_encoder.h"
#include "platform/hosts/headless/headless_host.h"
#include "platform/hosts/terminal/terminal_host.h"
#include "platform/machine/program_run.h"
#include "player/loading/load_driver.h"
#include "player/loading/module.h"
#include "player/playback/song_length.h"
#include "programs/common/machine_options.h"
#include "programs/modplay/channel_list.h"
#include "programs/modplay/clock_text.h"
#include "programs/modplay/module_info.h"
#include "programs/modplay/module_names.h"
#include "programs/modplay/pattern_text.h"
#include "programs/modplay/playback_session.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Program exit codes.
constexpr int kAllPlayed = 0, kSomeFailed = 1, kBadUsage = 2;
// --seconds above a day is a mistake, not a song.
constexpr double kLongestSeconds = 24 * 3600;
// --info measures a song at the default rate.
constexpr uint32_t kInfoRate = 44100;

// Loads the file from the machine's data directory and prints what was loaded, as text or as
// one JSON object; ends the program with the load's result.
void showInfo(const std::string& fileName, const std::string& shownName, bool json) {
    player::loadModule(fileName, player::kLoadOnly);
    const player::PlayerError error = player::playerError();
    if (!error.ok() || !player::moduleLoaded()) {
        std::fprintf(stderr, "modplay: %s: %s\n", shownName.c_str(), modplay::loadFailure(error, shownName).c_str());
        player::releaseModule();
        platform::pc().dos.halt(kSomeFailed);
    }
    const modplay::ModuleNames names = modplay::readNames(shownName, player::currentModule().sourceFormat);
    std::string description = json ? "" : modplay::describeModule(names);
    // Last: the run leaves the playback state as the song's end left it.
    const std::optional<double> seconds = playback::dryRunSeconds(kInfoRate, playback::kLongestSong);
    if (json) {
        std::printf("%s", modplay::describeModuleJson(shownName, names, seconds).c_str());
    } else {
        std::printf("File: %s\n%s", shownName.c_str(), description.c_str());
        if (seconds) std::printf("Duration: %s (%.3f seconds)\n", modplay::clockText(*seconds, true).c_str(), *seconds);
        else std::printf("Duration: does not end within %d hours\n", int(playback::kLongestSong / 3600));
    }
    std::fflush(stdout);
    player::releaseModule();
}

// Why the file cannot be a module, before the player tries it; nothing when it may be one.
std::optional<std::string> unreadable(const std::string& file) {
    std::error_code ec;
    auto status = std::filesystem::status(file, ec);
    if (!std::filesystem::exists(status)) return "no such file";
    if (std::filesystem::is_directory(status)) return "is a directory, not a module file";
    if (!std::filesystem::is_regular_file(status)) return "is not a regular file";
    if (access(file.c_str(), R_OK) != 0) return std::string("cannot be read: ") + std::strerror(errno);
    return std::nullopt;
}

// Where a file plays: in real time on the terminal and the audio device, or in virtual time
// (rendering, measuring), its sound handed to `soundSink`.
struct HostChoice {
    bool headless = false;
    std::function<void(const int16_t*, size_t, platform::SoundFormat)> soundSink;
};

std::unique_ptr<platform::Host> makeHost(const HostChoice& choice) {
    if (!choice.headless) return std::make_unique<platform::TerminalHost>();
    platform::HeadlessHost::Options o;
    o.soundSink = choice.soundSink;
    return std::make_unique<platform::HeadlessHost>(std::move(o));
}

// Runs one file on a fresh machine whose data directory is the file's folder. Returns the
// program's exit code for that file.
int runFile(const programs::MachineOptions& machine, const HostChoice& hostChoice, const std::string& file,
            const std::function<void(const std::string&, const std::string&)>& program) {
    if (auto why = unreadable(file)) {
        std::fprintf(stderr, "modplay: %s: %s\n", file.c_str(), why->c_str());
        return modplay::kFailed;
    }
    std::filesystem::path path(file);
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::string name = path.filename().string();
    std::unique_ptr<platform::Host> host = makeHost(hostChoice);
    return platform::runProgram(*host, programs::machineConfig(machine, folder), "modplay",
                                [&] { program(name, file); });
}

// Loads `file` on a quiet machine of its own and measures it; nothing when it does not load or
// end.
std::optional<double> measureFile(programs::MachineOptions machine, const std::string& file, uint32_t rate) {
    machine.verbose = false;
    std::optional<double> seconds;
    runFile(machine, HostChoice{true, nullptr}, file, [&](const std::string& name, const std::string&) {
        player::loadModule(name, player::kLoadOnly);
        if (player::playerError().ok() && player::moduleLoaded())
            seconds = playback::dryRunSeconds(rate, playback::kLongestSong);
        player::releaseModule();
    });
    return seconds;
}

// A time option (--seconds, --seek) as a number of seconds, or why it is not one. `zero`:
// 0 is a time it takes.
std::optional<std::string> parseSeconds(const std::string& option, const std::string& text, double& seconds,
                                        bool zero) {
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(text.c_str(), &end);
    if (text.empty() || end == text.c_str() || *end != '\0' || errno == ERANGE || !std::isfinite(v))
        return option + ": \"" + text + "\" is not a number of seconds";
    if (v < 0 || (v == 0 && !zero) || v > kLongestSeconds)
        return option + ": give a time " + (zero ? "from 0" : "above 0") + " and at most 86400 seconds (a day)";
    seconds = v;
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"modplay: plays XM, S3M, MOD, MTM and 669 modules with the intro's player on the virtual PC's\n"
                 "sound card, renders one to a WAV or FLAC file (-o) or describes it (--info).\n"
                 "Keys while playing: q or Ctrl-C quits, n next file, p previous file, + and - volume,\n"
                 "space pauses and resumes, left and right arrows the previous and the next order\n"
                 "(right on the last order: the next file), 1..9 and 0 mute or unmute channels 1..10,\n"
                 "! unmutes them all.\n"
                 "Exit status: 0 every file played (or q), 1 a file failed, 2 bad usage, 128 + N ended by signal N."};
    app.get_formatter()->column_width(22);
    programs::MachineOptions machine;
    std::vector<std::string> files;
    bool info = false, json = false, version = false, force = false, dumpPatterns = false;
    int mode = 1, rate = 44100, interpolation = 1, amplification = -1, panning = 42, volume = 64, smoothing = 1;
    std::string output, secondsText, seekText, muteText, soloText, formatText;
    modplay::PlayOptions play;
    const std::string playing = "Playing", writing = "Output";
    app.add_option("--seconds", secondsText, "Stop after this many seconds (also bounds --loop)")
        ->option_text("SECONDS")
        ->group(playing);
    app.add_flag("--loop", play.loop, "Start the song again after its last order")->group(playing);
    auto* start = app.add_option("--start", play.startOrder,
                                 "Start a play or a render at this order position (0 first, as\n"
                                 "the progress line counts)")
                      ->check(CLI::Range(0, 255))
                      ->option_text("ORDER")
                      ->group(playing);
    app.add_option("--seek", seekText,
                   "Start at the first row at or after this time (seconds from the first row);\n"
                   "the notes sounding there before are cut")
        ->option_text("SECONDS")
        ->excludes(start)
        ->group(playing);
    app.add_option("--mute", muteText, "Channels not heard, from 1: such as 1,3-4 (the keys 1..9, 0 too)")
        ->option_text("LIST")
        ->group(playing);
    app.add_option("--solo", soloText, "Only these channels heard (with --mute: less those)")
        ->option_text("LIST")
        ->group(playing);
    app.add_option("--volume", volume, "Master volume (default 64)")
        ->check(CLI::Range(0, 64))
        ->option_text("0..64")
        ->group(playing);
    app.add_option("--amplification", amplification,
                   "Default 14 x the root of the channel count; the show plays at 50")
        ->check(CLI::Range(0, 255))
        ->option_text("0..255")
        ->group(playing);
    app.add_option("--panning", panning, "Channels alternately at -N and +N (default 42)")
        ->check(CLI::Range(-64, 64))
        ->option_text("N")
        ->group(playing);
    app.add_option("--interpolation", interpolation, "1 on (default), 0 off")
        ->check(CLI::Range(0, 1))
        ->option_text("0|1")
        ->group(playing);
    app.add_option("--smoothing", smoothing, "Smoothing filter passes on 16-bit output, 0 off (default 1)")
        ->check(CLI::Range(0, 255))
        ->option_text("PASSES")
        ->group(playing);
    app.add_option("--mode", mode,
                   "0 stereo 8-bit, 1 stereo 16-bit (default), 2 mono 8-bit, 3 mono 16-bit;\n"
                   "the SB16 plays 0 as 1 and 2 as 3, the SB Pro 1 as 0 and 3 as 2")
        ->check(CLI::Range(0, 3))
        ->option_text("0..3")
        ->group(playing);
    app.add_option("--rate", rate, "Mixing rate (default 44100), brought into the card's range:\n"
                                   "SB16 8000..45000, SB Pro 8000..21740 in stereo")
        ->check(CLI::Range(1, 65535))
        ->option_text("HZ")
        ->group(playing);
    app.add_option("-o,--output", output,
                   "Render the one file to this sound file (-: standard output); the format\n"
                   "by its extension, .flac FLAC, else WAV; renders start and end with the song")
        ->option_text("FILE")
        ->group(writing);
    app.add_option("--format", formatText,
                   "wav (16-bit), wav-float (32-bit float: the card's 16-bit samples\n"
                   "converted exactly, not more precise) or flac (16-bit)")
        ->option_text("wav|wav-float|flac")
        ->group(writing);
    app.add_flag("--force", force, "Replace the file of -o when it exists")->group(writing);
    auto* infoFlag = app.add_flag("--info", info, "Describe the files: format, orders, patterns, instruments, samples")
        ->group(writing);
    app.add_flag("--dump-patterns", dumpPatterns,
                 "Print the order list and the patterns it plays, every cell as a tracker\n"
                 "shows it: note, instrument, volume, effect")
        ->excludes(infoFlag)
        ->group(writing);
    app.add_flag("--json", json, "With --info or --dump-patterns: one JSON array, an object per file")->group(writing);
    programs::addMachineOptions(app, machine, {"sbpro", "sb16"});
    app.add_flag("--version", version, "Print the version and end");
    app.add_option("files", files, "The module files")->option_text("FILE...");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? kAllPlayed : kBadUsage;
    }
    if (version) {
        std::printf("modplay 1.0 (SKV intro player)\n");
        return kAllPlayed;
    }
    if (!secondsText.empty()) {
        if (auto error = parseSeconds("--seconds", secondsText, play.seconds, false)) {
            std::fprintf(stderr, "modplay: %s\n", error->c_str());
            return kBadUsage;
        }
    }
    if (!seekText.empty()) {
        if (auto error = parseSeconds("--seek", seekText, play.seekSeconds, true)) {
            std::fprintf(stderr, "modplay: %s\n", error->c_str());
            return kBadUsage;
        }
    }
    for (const auto& [option, text] : {std::pair{"--mute", &muteText}, std::pair{"--solo", &soloText}}) {
        if (text->empty()) continue;
        std::string error;
        std::optional<uint32_t> mask = modplay::parseChannelList(*text, error);
        if (!mask) {
            std::fprintf(stderr, "modplay: %s: %s\n", option, error.c_str());
            return kBadUsage;
        }
        play.muted |= std::string(option) == "--solo" ? ~*mask : *mask;
    }
    std::optional<platform::SoundFileFormat> format;
    if (!formatText.empty()) {
        format = platform::soundFileFormatNamed(formatText);
        if (!format) {
            std::fprintf(stderr, "modplay: --format: \"%s\" is not one of wav, wav-float, flac\n", formatText.c_str());
            return kBadUsage;
        }
        if (output.empty()) {
            std::fprintf(stderr, "modplay: --format goes with -o\n");
            return kBadUsage;
        }
    }
    if (files.empty()) {
        std::fprintf(stderr, "modplay: no module file given (see --help)\n");
        return kBadUsage;
    }
    if (json && !info && !dumpPatterns) {
        std::fprintf(stderr, "modplay: --json goes with --info or --dump-patterns\n");
        return kBadUsage;
    }
    if (info || dumpPatterns) {
        // As JSON: an array with one object per file that loaded.
        int failed = 0;
        bool first = true;
        if (json) std::printf("[");
        for (const std::string& file : files) {
            if (json && !first && !unreadable(file)) std::printf(",\n ");
            std::fflush(stdout);
            int code = runFile(machine, HostChoice{true, nullptr}, file,
                               [&](const std::string& name, const std::string& shown) {
                if (info) showInfo(name, shown, json);
                else modplay::showPatterns(name, shown, json);
            });
            failed += code != 0;
            first = first && code != 0;
        }
        if (json) std::printf("]\n");
        return failed ? kSomeFailed : kAllPlayed;
    }
    play.mode = uint8_t(mode);
    play.rate = uint16_t(rate);
    play.interpolation = interpolation != 0;
    play.amplification = amplification;
    play.panning = int8_t(panning);
    play.volume = uint8_t(volume);
    play.smoothing = uint8_t(smoothing);
    play.progress = isatty(2) != 0;
    auto playFile = [&play](const std::string& name, const std::string& shown) {
        modplay::playModule(name, shown, play);
    };
    if (!output.empty()) {
        if (files.size() != 1) {
            std::fprintf(stderr, "modplay: -o renders exactly one file\n");
            return kBadUsage;
        }
        if (auto why = unreadable(files[0])) {
            std::fprintf(stderr, "modplay: %s: %s\n", files[0].c_str(), why->c_str());
            return kSomeFailed;
        }
        modplay::SongRender render;
        const platform::SoundFileFormat fileFormat = format.value_or(platform::soundFileFormatFor(output));
        if (std::string error = render.open(output, force, fileFormat); !error.empty()) {
            std::fprintf(stderr, "modplay: %s: %s\n", render.targetName().c_str(), error.c_str());
            return kSomeFailed;
        }
        render.limitSeconds(play.seconds);
        HostChoice rendering{true, [&render](const int16_t* samples, size_t frames, platform::SoundFormat format) {
                                 render.played(samples, frames, format);
                             }};
        play.rendering = true;
        play.progress = false;
        play.render = &render;
        int code = runFile(machine, rendering, files[0], playFile);
        if (std::string error = render.finish(code == modplay::kPlayed); !error.empty()) {
            std::fprintf(stderr, "modplay: %s: %s\n", render.targetName().c_str(), error.c_str());
            code = kSomeFailed;
        }
        return code == modplay::kPlayed ? kAllPlayed : kSomeFailed;
    }
    std::vector<bool> failedFiles(files.size(), false);
    for (size_t i = 0; i < files.size();) {
        // The progress line shows the song's length, from a run of its sequencer alone.
        play.length = 0;
        if (play.progress && !unreadable(files[i]))
            play.length = measureFile(machine, files[i], play.rate).value_or(0);
        int code = runFile(machine, HostChoice{}, files[i], playFile);
        if (code == modplay::kQuit) break;
        if (code > 128) return code;  // ended by a signal: 128 + its number, as shells count
        failedFiles[i] = code != modplay::kPlayed && code != modplay::kPrevious;
        if (code == modplay::kPrevious) i = i > 0 ? i - 1 : 0;
        else ++i;
    }
    return std::find(failedFiles.begin(), failedFiles.end(), true) != failedFiles.end() ? kSomeFailed : kAllPlayed;
}
