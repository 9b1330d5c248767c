// modplay: loads a module file on the virtual PC with the intro's player and describes it.
#include "tools/modplay/module_info.h"

#include "player/loading/load_driver.h"
#include "player/loading/module.h"

#include "platform/host_options.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>

namespace {

constexpr int kLoaded = 0, kLoadFailed = 1, kBadUsage = 2;

// Loads the file from the machine's data directory and prints what was loaded; ends the
// program with the load's result.
void showInfo(const std::string& fileName, const std::string& shownName) {
    player::loadModule(fileName);
    uint16_t error = player::playerError();
    if (error != 0 || !player::moduleLoaded()) {
        std::fprintf(stderr, "modplay: cannot load %s: %s", shownName.c_str(), modplay::describeFailure(error).c_str());
        player::releaseModule();
        platform::pc().dos.halt(kLoadFailed);
    }
    std::printf("File: %s\n%s", shownName.c_str(), modplay::describeModule().c_str());
    player::releaseModule();
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"modplay: loads an XM, S3M, MOD, MTM or 669 module with the intro's player.\n"
                 "--info prints what was loaded."};
    platform::HostOptions options;
    platform::addHostOptions(app, options);
    std::string file;
    bool info = false;
    app.add_flag("--info", info, "Load the module and describe it: format, orders, patterns, instruments, samples");
    app.add_option("file", file, "The module file")->required();
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : kBadUsage;
    }
    if (!info) {
        std::fprintf(stderr, "modplay: nothing to do (use --info)\n");
        return kBadUsage;
    }
    // The machine finds its files in one folder: the module's own.
    std::filesystem::path path(file);
    options.dataDir = path.has_parent_path() ? path.parent_path().string() : std::string(".");
    options.headless = true;
    std::string name = path.filename().string();
    return platform::runOnMachine(options, argv[0], "modplay", [&] { showInfo(name, file); });
}
