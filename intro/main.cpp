// The intro program: parses the host options and runs the show on the virtual PC.
#include "intro/intro_sequence.h"
#include "platform/host_options.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

// A data folder that is not there leaves the show without pictures, scenery and music; said
// once here rather than only through each file that then cannot be opened.
void warnOfMissingDataFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec)) return;
    const bool exists = std::filesystem::exists(folder, ec);
    std::fprintf(stderr, "warning: data folder \"%s\" %s; the show runs without its files\n", folder.c_str(),
                 exists ? "is not a folder" : "does not exist");
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"SKV intro: a self-running demo with its own module player.\n"
                 "Runs in a window with sound by default; --headless renders in virtual time."};
    platform::HostOptions options;
    platform::addHostOptions(app, options);
    app.set_version_flag("--version", "intro 1.0 (SKV intro)", "Print the version and end");
    platform::addVideoOptions(app, options);
    // From the answer to the sound prompt to the end message, for the export's progress bar.
    options.runSecondsAfterFirstKey = 190.7;
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    }
    warnOfMissingDataFolder(platform::dataDirectory(options, argv[0]));
    return platform::runOnMachine(options, argv[0], "intro", [] { intro::runIntro(); });
}
