// modplay: plays module files on the virtual PC with the intro's player, renders one to a WAV
// file, or describes it.
#include "tools/modplay/module_info.h"
#include "tools/modplay/playback_session.h"

#include "player/loading/load_driver.h"
#include "player/loading/module.h"

#include "platform/host_options.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kLoaded = 0, kLoadFailed = 1, kBadUsage = 2;

// Loads the file from the machine's data directory and prints what was loaded; ends the
// program with the load's result.
void showInfo(const std::string& fileName, const std::string& shownName) {
    player::loadModule(fileName);
    const player::PlayerError error = player::playerError();
    if (!error.ok() || !player::moduleLoaded()) {
        std::fprintf(stderr, "modplay: cannot load %s: %s", shownName.c_str(), modplay::describeFailure(error).c_str());
        player::releaseModule();
        platform::pc().dos.halt(kLoadFailed);
    }
    std::printf("File: %s\n%s", shownName.c_str(), modplay::describeModule().c_str());
    player::releaseModule();
}

// Plays (or renders) one file on a fresh machine; the machine's data directory is the file's
// folder. Returns the program's exit code.
int playOne(platform::HostOptions options, const char* argv0, const std::string& file, const modplay::PlayOptions& play) {
    std::filesystem::path path(file);
    options.dataDir = path.has_parent_path() ? path.parent_path().string() : std::string(".");
    std::string name = path.filename().string();
    return platform::runOnMachine(options, argv0, "modplay", [&] { modplay::playModule(name, file, play); });
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"modplay: plays XM, S3M, MOD, MTM and 669 modules with the intro's player on the virtual PC's\n"
                 "sound card. Keys while playing: q or Ctrl-C stops, n goes on to the next file.\n"
                 "-o renders one file to a WAV file as fast as it can; --info describes a file."};
    platform::HostOptions options;
    options.window = false;  // sound only: plays without a display
    platform::addHostOptions(app, options);
    std::vector<std::string> files;
    bool info = false, version = false, force = false;
    int mode = 1, rate = 44100, interpolation = 1, amplification = -1, panning = 42, volume = 64, smoothing = 1;
    std::string output;
    modplay::PlayOptions play;
    app.add_flag("--info", info, "Load the module and describe it: format, orders, patterns, instruments, samples");
    app.add_option("-o,--output", output, "Render the file to this WAV file instead of playing it");
    app.add_option("--seconds", play.seconds, "Stop after this many seconds (also bounds --loop)")->check(CLI::PositiveNumber);
    app.add_flag("--force", force, "Overwrite the WAV file of -o when it exists");
    app.add_flag("--loop", play.loop, "Start the song again after its last order (end mode 2)");
    app.add_option("--mode", mode, "Output mode: 0 stereo 8-bit, 1 stereo 16-bit, 2 mono 8-bit, 3 mono 16-bit (default 1)")
        ->check(CLI::Range(0, 3));
    app.add_option("--rate", rate, "Mixing rate in Hz (default 44100)")->check(CLI::Range(1, 65535));
    app.add_option("--interpolation", interpolation, "Interpolation: 1 on (default), 0 off")->check(CLI::Range(0, 1));
    app.add_option("--amplification", amplification,
                   "Amplification 0..255 (default 14 x the square root of the song's channel count: 28 for 4 "
                   "channels, 79 for 32; the show plays at 50)")
        ->check(CLI::Range(0, 255));
    app.add_option("--panning", panning, "Channel panning: channels alternately at -N and +N (default 42)")
        ->check(CLI::Range(-64, 64));
    app.add_option("--volume", volume, "Master volume 0..64 (default 64)")->check(CLI::Range(0, 64));
    app.add_option("--smoothing", smoothing, "Smoothing filter passes on 16-bit output, 0 off (default 1)")
        ->check(CLI::Range(0, 255));
    app.add_flag("--version", version, "Print the version and end");
    app.add_option("files", files, "The module files");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : kBadUsage;
    }
    if (version) {
        std::printf("modplay 1.0 (SKV intro player)\n");
        return 0;
    }
    if (files.empty()) {
        std::fprintf(stderr, "modplay: no module file given (see --help)\n");
        return kBadUsage;
    }
    if (info) {
        int failed = 0;
        for (const std::string& file : files) {
            std::filesystem::path path(file);
            platform::HostOptions o = options;
            o.dataDir = path.has_parent_path() ? path.parent_path().string() : std::string(".");
            o.headless = true;
            std::string name = path.filename().string();
            failed += platform::runOnMachine(o, argv[0], "modplay", [&] { showInfo(name, file); }) != 0;
        }
        return failed ? kLoadFailed : kLoaded;
    }
    play.mode = uint8_t(mode);
    play.rate = uint16_t(rate);
    play.interpolation = interpolation != 0;
    play.amplification = amplification;
    play.panning = int8_t(panning);
    play.volume = uint8_t(volume);
    play.smoothing = uint8_t(smoothing);
    play.progress = isatty(2) != 0;
    if (!output.empty()) {
        if (files.size() != 1) {
            std::fprintf(stderr, "modplay: -o renders exactly one file\n");
            return kBadUsage;
        }
        if (std::filesystem::exists(output) && !force) {
            std::fprintf(stderr, "modplay: %s exists (use --force to overwrite it)\n", output.c_str());
            return kLoadFailed;
        }
        modplay::SongRender render;
        if (std::string error = render.open(output); !error.empty()) {
            std::fprintf(stderr, "modplay: %s: %s\n", output.c_str(), error.c_str());
            return kLoadFailed;
        }
        render.limitSeconds(play.seconds);
        options.headless = true;
        options.soundSink = [&render](const int16_t* samples, size_t frames, platform::SoundFormat format) {
            render.played(samples, frames, format);
        };
        play.rendering = true;
        play.progress = false;
        play.render = &render;
        int code = playOne(options, argv[0], files[0], play);
        if (std::string error = render.finish(); !error.empty()) {
            std::fprintf(stderr, "modplay: %s: %s\n", output.c_str(), error.c_str());
            if (code == modplay::kPlayed) code = kLoadFailed;
        }
        return code == modplay::kPlayed ? 0 : code;
    }
    int failed = 0;
    for (const std::string& file : files) {
        int code = playOne(options, argv[0], file, play);
        if (code == modplay::kQuit) break;
        if (code != modplay::kPlayed) {
            ++failed;
            if (code > 100) break;  // ended by a signal
        }
    }
    return failed ? kLoadFailed : 0;
}
