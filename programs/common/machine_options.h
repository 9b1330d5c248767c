// The command-line options of the virtual PC that every program on it shares (its memory, its
// sound card, the activity report, the data folder), and the machine they describe.
#pragma once

#include "platform/machine/machine.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace programs {

struct MachineOptions {
    std::string dataDir;  // where the program finds its files (empty: the installed folder)
    uint32_t xmsKilobytes = 16384;
    uint32_t emsKilobytes = 4096;
    bool v86 = false;
    std::string card = "sb16";
    bool verbose = false;
};

// The virtual PC's memory sizes, its sound card (one of `cards`) and the activity report, in
// the option group `group`.
void addMachineOptions(CLI::App& app, MachineOptions& options, const std::vector<std::string>& cards,
                       const std::string& group = "Virtual PC");

// The data directory: the option when given, else the installed data folder relative to the
// program's folder (bin/../share/skv-intro), else build/data beside the build's bin folder.
std::filesystem::path dataDirectory(const std::string& dataDirOption, const char* argv0);

// The machine the options describe, with the data folder given and the host's environment.
platform::MachineConfig machineConfig(const MachineOptions& options, const std::filesystem::path& dataDir);

}  // namespace programs
