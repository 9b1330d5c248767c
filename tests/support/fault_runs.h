// A program run under a fault from a shell script (a full disk, its output's folder removed, a
// signal, standard output to /dev/full), and what it left: for the fault table tests.
//
// A full disk is a 1 MB tmpfs mounted in a user and mount namespace of its own (unshare -rm)
// where the machine allows it, else a file size limit (the write fails with EFBIG, "File too
// large", instead of ENOSPC).
#pragma once

#include "command_run.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace testing_support {

inline bool namespacesAllowed() {
    static const bool allowed = runCommand("unshare -rm true 2>/dev/null").exitCode == 0;
    return allowed;
}

inline std::string readText(const std::filesystem::path& p) {
    std::ifstream f(p);
    return {std::istreambuf_iterator<char>(f), {}};
}

inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// A folder for one run's output ($D in the scripts), and the files beside it that the script
// writes ($D.err, $D.code, ...); all removed afterwards.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& name)
        : path(std::filesystem::temp_directory_path() / ("skv_faults_" + name + "_" + std::to_string(getpid()))) {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~ScratchFolder() {
        std::error_code ec;
        for (const char* extra : {"", ".sh", ".err", ".out", ".code", ".list", ".fifo"})
            std::filesystem::remove_all(path.string() + extra, ec);
    }
    std::filesystem::path path;
};

// The faults a program meets while it writes, the exit code each ends it with and the
// system's reason in its one line.
enum class Fault { FullDisk, RemovedFolder, Sigterm, Sigint, Sighup, StandardOutputFull };

struct FaultCase {
    Fault fault;
    const char* name;
    int exitCode;
    const char* reason;  // in the one line on standard error
};

inline constexpr FaultCase kFaults[] = {
    {Fault::FullDisk, "full disk", 1, "No space left on device"},
    {Fault::RemovedFolder, "removed folder", 1, "No such file or directory"},
    {Fault::Sigterm, "SIGTERM", 143, "ended by SIGTERM"},
    {Fault::Sigint, "SIGINT", 130, "ended by SIGINT"},
    {Fault::Sighup, "SIGHUP", 129, "ended by SIGHUP"},
    {Fault::StandardOutputFull, "standard output to /dev/full", 1, "No space left on device"},
};

// The signal's name for kill -s.
inline std::string signalName(Fault fault) {
    return fault == Fault::Sigterm ? "TERM" : fault == Fault::Sigint ? "INT" : "HUP";
}

struct FaultRun {
    int exitCode = -1;
    std::vector<std::string> errorLines;
    std::vector<std::string> left;  // paths under the folder afterwards
};

// Runs `script` with $D set to `folder` (in a namespace of its own when `inNamespace`, for its
// tmpfs). The script runs the program with its standard error in "$D.err" and writes its exit
// code to "$D.code"; what is left under $D is listed afterwards.
inline FaultRun runFaultScript(const std::string& script, const std::filesystem::path& folder, bool inNamespace) {
    const std::string file = folder.string() + ".sh";
    std::ofstream(file) << "D='" << folder.string() << "'\n"
                        << script << "find \"$D\" -mindepth 1 -printf '%P\\n' >\"$D.list\" 2>/dev/null\n";
    runCommand(std::string(inNamespace ? "unshare -rm " : "") + "sh '" + file + "'");
    FaultRun r;
    const std::string code = readText(folder.string() + ".code");
    if (!code.empty()) r.exitCode = std::stoi(code);
    r.errorLines = lines(readText(folder.string() + ".err"));
    r.left = lines(readText(folder.string() + ".list"));
    return r;
}

}  // namespace testing_support
