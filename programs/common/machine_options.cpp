#include "programs/common/machine_options.h"

#include "platform/machine/program_run.h"
#include "programs/common/number_options.h"

namespace programs {

void addMachineOptions(CLI::App& app, MachineOptions& o, const std::vector<std::string>& cards,
                       const std::string& group) {
    addWholeNumberOption(app, "--xms", o.xmsKilobytes, 0, 65535,
                         "Extended memory for XMS, 0 to 65535 (0: no XMS driver)")
        ->option_text("KB")
        ->group(group);
    addWholeNumberOption(app, "--ems", o.emsKilobytes, 0, 32768,
                         "Expanded memory for EMS, 0 to 32768 (0: no EMS driver)")
        ->option_text("KB")
        ->group(group);
    std::string names;
    for (const std::string& card : cards) names += (names.empty() ? "" : ", ") + card;
    app.add_option("--card", o.card, "Sound card: " + names + " (default sb16)")
        ->check(CLI::IsMember(cards))
        ->option_text("CARD")
        ->group(group);
    app.add_flag("--verbose", o.verbose, "Report the virtual PC's activity on standard error")->group(group);
}

std::filesystem::path dataDirectory(const std::string& dataDirOption, const char* argv0) {
    if (!dataDirOption.empty()) return dataDirOption;
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) exe = std::filesystem::absolute(argv0, ec);
    // Installed, the data lies where the install put it relative to the program's folder, so
    // an installed tree works under any prefix and wherever it is moved.
    const std::filesystem::path installed = exe.parent_path() / SKV_INSTALLED_DATA_FROM_BIN;
    if (std::filesystem::is_directory(installed, ec)) return installed.lexically_normal();
    return exe.parent_path().parent_path() / "data";  // the build tree: build/bin and build/data
}

platform::MachineConfig machineConfig(const MachineOptions& o, const std::filesystem::path& dataDir) {
    platform::MachineConfig config;
    config.dataDirectory = dataDir;
    config.environment = platform::hostEnvironment();
    config.extendedKilobytes = o.xmsKilobytes;
    config.expandedKilobytes = o.emsKilobytes;
    config.virtual86 = o.v86;
    config.soundCard = o.card;
    config.verbose = o.verbose;
    return config;
}

}  // namespace programs
