// The show's command line: where it runs (a window, or headless in virtual time with a key
// script), what a headless run records (frames, sound, a video), and the virtual PC's options;
// and the host those options ask for.
#pragma once

#include "programs/common/machine_options.h"

#include "platform/machine/host.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <string>

namespace show {

struct ShowOptions {
    programs::MachineOptions machine;
    bool headless = false;
    std::string keys;       // KEY@SECONDS,...
    std::string framesDir;  // headless: a PNG per refresh
    std::string wavFile;    // headless: the sound card's output
    bool fullscreen = false;
    int scale = 3;
    // Headless: picture and sound as one video file.
    std::string videoFile;
    int videoQuality = -1;  // the codec's default
    std::string videoSize = "1600x1200";
    double videoTailSeconds = 3;
};

void addShowOptions(CLI::App& app, ShowOptions& options);

// Makes the host the options ask for, with its recorders. Throws HostStop when it cannot start
// (exit code 2 for options that do not go together).
std::unique_ptr<platform::Host> makeShowHost(const ShowOptions& options);

}  // namespace show
