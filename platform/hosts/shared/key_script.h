// Key scripts: the keys a scripted run presses and when, as "KEY@SECONDS,KEY@SECONDS,...".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct ScriptedKey {
    int64_t when;  // nanoseconds from the machine's start
    uint16_t key;  // BIOS key word
};

// Parses "KEY@SECONDS,KEY@SECONDS,..." (the comma key is named "comma"). Throws std::invalid_argument naming the bad entry.
std::vector<ScriptedKey> parseKeyScript(const std::string& script);

}  // namespace platform
