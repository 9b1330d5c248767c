// A file as the program on the machine sees it: read through the machine's DOS, from its data
// folder or from the files it holds in memory (a module from an archive).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace modplay {

// Runs on the machine: the bytes of the file DOS opens by `name`; empty when it opens none.
std::vector<uint8_t> readMachineFile(const std::string& name);

// Runs on the machine: the size of that file, when DOS opens it.
std::optional<uint64_t> machineFileSize(const std::string& name);

}  // namespace modplay
