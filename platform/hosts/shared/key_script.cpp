#include "platform/hosts/shared/key_script.h"

#include "platform/machine/key_codes.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace platform {

std::vector<ScriptedKey> parseKeyScript(const std::string& script) {
    std::vector<ScriptedKey> keys;
    size_t pos = 0;
    while (pos < script.size()) {
        size_t end = script.find(',', pos);
        if (end == std::string::npos) end = script.size();
        std::string entry = script.substr(pos, end - pos);
        pos = end + 1;
        size_t at = entry.rfind('@');
        if (at == std::string::npos || at == 0 || at + 1 == entry.size())
            throw std::invalid_argument("key script entry '" + entry + "' is not KEY@SECONDS");
        auto key = keyForName(entry.substr(0, at));
        if (!key) throw std::invalid_argument("unknown key '" + entry.substr(0, at) + "' in the key script");
        std::string secs = entry.substr(at + 1);
        size_t used = 0;
        double s = 0;
        try {
            s = std::stod(secs, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        if (used != secs.size() || !(s >= 0) || s > 1e6)
            throw std::invalid_argument("bad time '" + secs + "' in the key script");
        keys.push_back({int64_t(std::llround(s * 1e9)), *key});
    }
    std::stable_sort(keys.begin(), keys.end(), [](auto& a, auto& b) { return a.when < b.when; });
    return keys;
}

}  // namespace platform
