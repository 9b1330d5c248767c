// A shell command line run as a person runs it from a terminal: what it writes on standard
// output (add " 2>&1" to the line to keep standard error too) and its exit code.
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace testing_support {

struct CommandRun {
    int exitCode = -1;  // -1: did not start, or ended by a signal
    std::string output;
};

inline CommandRun runCommand(const std::string& commandLine) {
    CommandRun r;
    FILE* p = popen(commandLine.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buffer{};
    while (size_t n = std::fread(buffer.data(), 1, buffer.size(), p)) r.output.append(buffer.data(), n);
    const int status = pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

}  // namespace testing_support
