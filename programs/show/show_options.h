// The show's command line: where it runs (a window, or headless in virtual time with a key
// script), what a headless run records (frames, sound, a video), and the virtual PC's options;
// and the host those options ask for.
#pragma once

#include "programs/common/machine_options.h"

#include "platform/hosts/shared/key_script.h"
#include "platform/machine/host.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <string>
#include <vector>

namespace show {

struct ShowOptions {
    programs::MachineOptions machine;
    bool headless = false;
    std::vector<platform::ScriptedKey> keys;  // --keys KEY@SECONDS,..., read as the option is
    std::string framesDir;  // headless: a PNG per refresh
    std::string wavFile;    // headless: the sound card's output
    bool fullscreen = false;
    int scale = 3;
    // Headless: picture and sound as one video file.
    std::string videoFile;
    int videoQuality = -1;  // the codec's default
    int videoWidth = 1600, videoHeight = 1200;
    double videoTailSeconds = 3;
};

// The options, each value read and checked as it is parsed: a bad one is a CLI::ParseError
// naming the option.
void addShowOptions(CLI::App& app, ShowOptions& options);

// After parsing: options given without the one they go with, as "--frames needs --headless";
// empty when they go together.
std::string optionsApart(const CLI::App& app, const ShowOptions& options);

// Makes the host the options ask for, with its recorders. Throws HostStop when it cannot start
// (exit code 2 for options that do not go together).
std::unique_ptr<platform::Host> makeShowHost(const ShowOptions& options);

}  // namespace show
