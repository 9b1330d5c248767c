#include "platform/machine/key_codes.h"

#include <cctype>
#include <string>

namespace platform {

namespace {

// Set-1 scan codes of the main block, by the unshifted character they carry.
constexpr std::string_view kRow1 = "1234567890-=";   // 0x02..0x0D
constexpr std::string_view kRow2 = "qwertyuiop[]";   // 0x10..0x1B
constexpr std::string_view kRow3 = "asdfghjkl;'`";   // 0x1E..0x29
constexpr std::string_view kRow4 = "\\zxcvbnm,./";   // 0x2B..0x35
constexpr std::string_view kShifted = "!@#$%^&*()_+{}:\"~|<>?";
constexpr std::string_view kUnshifted = "1234567890-=[];'`\\,./";

std::optional<uint8_t> scanForUnshifted(char c) {
    if (auto p = kRow1.find(c); p != std::string_view::npos) return uint8_t(0x02 + p);
    if (auto p = kRow2.find(c); p != std::string_view::npos) return uint8_t(0x10 + p);
    if (auto p = kRow3.find(c); p != std::string_view::npos) return uint8_t(0x1E + p);
    if (auto p = kRow4.find(c); p != std::string_view::npos) return uint8_t(0x2B + p);
    return std::nullopt;
}

}  // namespace

std::optional<uint16_t> keyForCharacter(char c) {
    switch (c) {
    case ' ': return uint16_t(0x3920);
    case '\r':
    case '\n': return uint16_t(0x1C0D);
    case 27: return uint16_t(0x011B);
    case '\t': return uint16_t(0x0F09);
    case 8:
    case 127: return uint16_t(0x0E08);
    default: break;
    }
    char base = c;
    if (std::isupper(uint8_t(c))) base = char(std::tolower(uint8_t(c)));
    if (auto p = kShifted.find(c); p != std::string_view::npos) base = kUnshifted[p];
    auto scan = scanForUnshifted(base);
    if (!scan) return std::nullopt;
    return uint16_t((*scan << 8) | uint8_t(c));
}

std::optional<uint16_t> keyForName(std::string_view name) {
    if (name.size() == 1) return keyForCharacter(name[0]);
    std::string n(name);
    for (char& ch : n) ch = char(std::tolower(uint8_t(ch)));
    if (n == "space") return keyForCharacter(' ');
    if (n == "enter" || n == "return") return keyForCharacter('\r');
    if (n == "esc" || n == "escape") return keyForCharacter(27);
    if (n == "tab") return keyForCharacter('\t');
    if (n == "backspace") return keyForCharacter(8);
    if (n == "comma") return keyForCharacter(',');
    if (n == "at") return keyForCharacter('@');
    if (n.size() >= 2 && n.size() <= 3 && n[0] == 'f' && std::isdigit(uint8_t(n[1])) && std::isdigit(uint8_t(n.back()))) {
        int k = std::stoi(n.substr(1));
        if (k >= 1 && k <= 10) return extendedKey(uint8_t(kScanF1 + k - 1));
        return std::nullopt;
    }
    if (n == "up") return extendedKey(kScanUp);
    if (n == "down") return extendedKey(kScanDown);
    if (n == "left") return extendedKey(kScanLeft);
    if (n == "right") return extendedKey(kScanRight);
    if (n == "home") return extendedKey(kScanHome);
    if (n == "end") return extendedKey(kScanEnd);
    if (n == "pgup") return extendedKey(kScanPageUp);
    if (n == "pgdn") return extendedKey(kScanPageDown);
    if (n == "ins") return extendedKey(kScanInsert);
    if (n == "del") return extendedKey(kScanDelete);
    return std::nullopt;
}

}  // namespace platform
