#include "platform/hosts/shared/key_script.h"

#include "platform/machine/key_codes.h"
#include "platform/machine/number_text.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace platform {

namespace {

constexpr double kLatestSeconds = 1e6;

[[noreturn]] void refuse(size_t position, const std::string& why) {
    throw std::invalid_argument("at character " + std::to_string(position + 1) + ": " + why);
}

}  // namespace

std::vector<ScriptedKey> parseKeyScript(const std::string& script) {
    std::vector<ScriptedKey> keys;
    size_t pos = 0;
    while (pos < script.size()) {
        size_t end = script.find(',', pos);
        if (end == std::string::npos) end = script.size();
        const std::string entry = script.substr(pos, end - pos);
        const size_t at = entry.rfind('@');
        if (at == std::string::npos || at == 0 || at + 1 == entry.size())
            refuse(pos, "'" + entry + "' is not KEY@SECONDS");
        const std::string name = entry.substr(0, at);
        auto key = keyForName(name);
        if (!key) refuse(pos, "unknown key '" + name + "'");
        const std::string secs = entry.substr(at + 1);
        const std::optional<double> s = parseDecimalNumber(secs);
        if (!s || *s < 0 || *s > kLatestSeconds)
            refuse(pos + at + 1, "the time '" + secs + "' is not seconds from 0 to 1000000 in decimal digits (as 1.5)");
        keys.push_back({int64_t(std::llround(*s * 1e9)), *key});
        pos = end + 1;
        if (end + 1 == script.size()) refuse(end, "a comma with no key after it");
    }
    std::stable_sort(keys.begin(), keys.end(), [](auto& a, auto& b) { return a.when < b.when; });
    return keys;
}

}  // namespace platform
