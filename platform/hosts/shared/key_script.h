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

// Parses "KEY@SECONDS,KEY@SECONDS,..." (the comma key is named "comma"; SECONDS in decimal
// digits, from 0 to 1000000, as 1.5). Throws std::invalid_argument saying where the script goes
// wrong ("at character 3: ...") and why.
std::vector<ScriptedKey> parseKeyScript(const std::string& script);

}  // namespace platform
