// The intro program: parses the show's options and runs the show on the virtual PC.
#include "intro/intro_sequence.h"
#include "platform/machine/program_run.h"
#include "programs/show/show_options.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

constexpr int kBadUsage = 2;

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
    show::ShowOptions options;
    show::addShowOptions(app, options);
    app.set_version_flag("--version", "intro 1.0 (SKV intro)", "Print the version and end");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help and --version end here too, with code 0.
        if (e.get_exit_code() == int(CLI::ExitCodes::Success)) return app.exit(e);
        std::fprintf(stderr, "intro: %s (intro --help lists the options)\n", e.what());
        return kBadUsage;
    }
    if (std::string apart = show::optionsApart(app, options); !apart.empty()) {
        std::fprintf(stderr, "intro: %s\n", apart.c_str());
        return kBadUsage;
    }
    // From here on a signal ends the run through runProgram, which then removes what the
    // recorders made in the meantime.
    platform::SignalRoute signals;
    const std::filesystem::path dataDir = programs::dataDirectory(options.machine.dataDir, argv[0]);
    warnOfMissingDataFolder(dataDir);
    std::unique_ptr<platform::Host> host;
    try {
        host = show::makeShowHost(options);
    } catch (const platform::HostStop& stop) {
        std::fprintf(stderr, "intro: %s\n", stop.what());
        return stop.exitCode;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "intro: %s\n", e.what());
        return 1;
    }
    return platform::runProgram(*host, programs::machineConfig(options.machine, dataDir), "intro",
                                [] { intro::runIntro(); });
}
