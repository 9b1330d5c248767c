// The folder a fuzz target writes its inputs into for the machine's DOS to read: one per
// process, in memory where there is a tmpfs (a file written over on disk is flushed each time),
// and removed when the process ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fuzzing {

inline const std::filesystem::path& fuzzFolder(const char* target) {
    static const std::filesystem::path folder = [target] {
        std::error_code e;
        const auto base = std::filesystem::is_directory("/dev/shm", e) ? std::filesystem::path("/dev/shm")
                                                                       : std::filesystem::temp_directory_path();
        auto d = base / ("skv_" + std::string(target) + "_" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    // Registered after the path is made, so that it runs before the path goes at exit.
    static const bool removedAtExit = [] {
        return std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }) == 0;
    }();
    (void)removedAtExit;
    return folder;
}

}  // namespace fuzzing
