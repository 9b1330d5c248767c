// The command-line options every program on the virtual PC shares (which host backend, its
// window, key script and recordings, the machine's memory and sound card), and the one way a
// program is started on the machine and ended from it.
#pragma once

#include "platform/host.h"
#include "platform/machine.h"

#include <CLI/CLI.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

struct HostOptions {
    bool headless = false;
    std::string keys;        // KEY@SECONDS,...
    std::string framesDir;   // headless: a PNG per refresh
    std::string wavFile;     // headless: the sound card's output
    // Headless: takes the sound card's output as it is played, instead of a WAV file.
    std::function<void(const int16_t*, size_t, SoundFormat)> soundSink;
    std::string dataDir;     // where the program finds its files
    bool fullscreen = false;
    int scale = 3;
    uint32_t xmsKilobytes = 16384;
    uint32_t emsKilobytes = 4096;
    bool v86 = false;
    std::string card = "sb16";
    bool verbose = false;
    bool window = true;      // real time: the program shows a picture (modplay does not)

    // Headless: picture and sound as one video file.
    std::string videoFile;
    int videoQuality = -1;              // the codec's default
    std::string videoSize = "1600x1200";
    double videoTailSeconds = 3;
    double runSecondsAfterFirstKey = 0;  // for the progress bar; the program sets it
};

// The show's options: the host backend, its window, key script and recordings, the data
// folder, and the machine's and sound card's choices (addMachineOptions with every card).
void addHostOptions(CLI::App& app, HostOptions& options);
// The host backend and what it records (group "Host").
void addShowOptions(CLI::App& app, HostOptions& options);
// The virtual PC's memory sizes, its sound card (one of `cards`) and the activity report
// (group "Virtual PC").
void addMachineOptions(CLI::App& app, HostOptions& options, const std::vector<std::string>& cards);
// --video and its settings, for the programs that show a picture.
void addVideoOptions(CLI::App& app, HostOptions& options);

// The data directory: the option when given, else the installed data folder relative to the
// program's folder (bin/../share/skv-intro), else build/data beside the build's bin folder.
std::filesystem::path dataDirectory(const HostOptions& options, const char* argv0);

// Makes the host backend the options ask for. Throws HostStop when it cannot start.
std::unique_ptr<Host> makeHost(const HostOptions& options);

// Runs a program on a fresh machine: builds the host and machine, routes SIGINT and SIGTERM
// to a quit request, calls `program`, and ends it through the exit procedures (a normal
// return ends with code 0). Returns the exit code.
int runOnMachine(const HostOptions& options, const char* argv0, const std::string& programName,
                 const std::function<void()>& program);
// runOnMachine on a host made by the caller, with the data directory given.
int runOnHost(Host& host, const HostOptions& options, const std::filesystem::path& dataDir,
              const std::string& programName, const std::function<void()>& program);

}  // namespace platform
