#include "programs/modplay/option_numbers.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace modplay {

namespace {

bool digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

std::string rangeText(long lowest, long highest) {
    return std::to_string(lowest) + " to " + std::to_string(highest);
}

}  // namespace

std::optional<std::string> readWholeNumber(const std::string& text, long lowest, long highest, long& value) {
    const std::string wanted = "\"" + text + "\" is not a whole number from " + rangeText(lowest, highest);
    size_t at = text.size() > 0 && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (at == text.size()) return wanted;
    for (size_t i = at; i < text.size(); ++i)
        if (!digit(text[i])) return wanted;
    // Leading zeros are digits like any other; more than 18 digits is out of every range.
    if (text.size() - at > 18) return wanted;
    errno = 0;
    const long v = std::strtol(text.c_str(), nullptr, 10);
    if (errno == ERANGE || v < lowest || v > highest) return wanted;
    value = v;
    return std::nullopt;
}

std::optional<std::string> readSeconds(const std::string& text, bool zero, double highest, double& seconds) {
    const std::string wanted = "\"" + text + "\" is not a number of seconds";
    size_t digits = 0, points = 0;
    // A sign is read, so that a negative time is told it is out of the range.
    const size_t from = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    for (char c : text.substr(from)) {
        if (digit(c)) ++digits;
        else if (c == '.') ++points;
        else return wanted;
    }
    if (digits == 0 || points > 1) return wanted;
    const double v = std::strtod(text.c_str(), nullptr);
    if (!std::isfinite(v) || v < 0 || (v == 0 && !zero) || v > highest) {
        char limit[32];
        std::snprintf(limit, sizeof limit, "%g", highest);
        return std::string("give a time ") + (zero ? "from 0" : "above 0") + " and at most " + limit +
               " seconds";
    }
    seconds = v;
    return std::nullopt;
}

}  // namespace modplay
