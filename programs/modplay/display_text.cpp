#include "programs/modplay/display_text.h"

#include <clocale>
#include <cstdint>
#include <cwchar>
#include <locale.h>

namespace modplay {

namespace {

// The character at `at` and its length in bytes; length 0 when the bytes there are not
// well-formed UTF-8 (overlong forms, surrogates and values past U+10FFFF included).
struct Decoded {
    char32_t c = 0;
    size_t length = 0;
};

Decoded decodeAt(const std::string& text, size_t at) {
    const auto byte = [&](size_t i) { return i < text.size() ? uint8_t(text[i]) : uint8_t(0); };
    const uint8_t lead = byte(at);
    if (lead < 0x80) return {lead, 1};
    const size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                          : lead >= 0xF0 && lead <= 0xF4                                 ? 4
                                                                                         : 0;
    if (length == 0) return {};
    const uint8_t second = byte(at + 1);
    const uint8_t low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    const uint8_t high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    if (second < low || second > high) return {};
    char32_t c = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return {};
        c = c << 6 | (byte(at + i) & 0x3F);
    }
    return {c, length};
}

bool control(char32_t c) { return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0); }

// wcwidth in a UTF-8 locale of its own, whatever the program's locale is.
int columnsOf(char32_t c) {
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    if (c < 0x7F) return 1;
    if (utf8 == locale_t(0)) return 1;
    const locale_t previous = uselocale(utf8);
    const int width = wcwidth(wchar_t(c));
    uselocale(previous);
    return width < 0 ? 1 : width;
}

}  // namespace

std::string printableName(const std::string& name) {
    std::string shown;
    for (size_t at = 0; at < name.size();) {
        const Decoded d = decodeAt(name, at);
        if (d.length == 0) {
            shown += "\xEF\xBF\xBD";
            ++at;
            continue;
        }
        if (control(d.c)) shown += '?';
        else shown.append(name, at, d.length);
        at += d.length;
    }
    return shown;
}

int displayColumns(const std::string& text) {
    int columns = 0;
    for (size_t at = 0; at < text.size();) {
        const Decoded d = decodeAt(text, at);
        columns += d.length ? columnsOf(d.c) : 1;
        at += d.length ? d.length : 1;
    }
    return columns;
}

std::string cutToColumns(const std::string& text, int columns) {
    int used = 0;
    size_t at = 0;
    while (at < text.size()) {
        const Decoded d = decodeAt(text, at);
        const int width = d.length ? columnsOf(d.c) : 1;
        if (used + width > columns) break;
        used += width;
        at += d.length ? d.length : 1;
    }
    return text.substr(0, at);
}

std::string shortenedTo(const std::string& text, int columns) {
    if (displayColumns(text) <= columns) return text;
    return cutToColumns(text, columns - 3) + "...";
}

}  // namespace modplay
