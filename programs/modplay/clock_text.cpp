#include "programs/modplay/clock_text.h"

#include <cmath>
#include <cstdio>

namespace modplay {

std::string clockText(double seconds, bool tenths) {
    const long total = long(tenths ? std::floor(seconds * 10) : std::floor(seconds));
    const long whole = tenths ? total / 10 : total;
    char text[32];
    if (whole >= 3600) std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
    else std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    std::string s = text;
    if (tenths) s += "." + std::to_string(total % 10);
    return s;
}

}  // namespace modplay
