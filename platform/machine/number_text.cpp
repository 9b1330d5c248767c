#include "platform/machine/number_text.h"

#include <charconv>

namespace platform {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Digits, with one point between digits when `fraction` allows it, after an optional minus.
bool strictForm(std::string_view text, bool fraction) {
    size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
    size_t digitsBefore = 0, digitsAfter = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        if (isDigit(text[i])) {
            ++(point ? digitsAfter : digitsBefore);
        } else if (text[i] == '.' && fraction && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digitsBefore > 0 && (!point || digitsAfter > 0);
}

}  // namespace

std::optional<int64_t> parseWholeNumber(std::string_view text) {
    if (!strictForm(text, false)) return std::nullopt;
    int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<double> parseDecimalNumber(std::string_view text) {
    if (!strictForm(text, true)) return std::nullopt;
    // The whole part and the fraction as whole numbers (the fraction's first 18 digits), so
    // that no locale's decimal point and no library's float reading come into it.
    const bool negative = text[0] == '-';
    const size_t point = text.find('.');
    const std::optional<int64_t> whole = parseWholeNumber(text.substr(negative, point - negative));
    if (!whole) return std::nullopt;
    double value = double(*whole);
    if (point != std::string_view::npos) {
        std::string_view digits = text.substr(point + 1, 18);
        double scale = 1;
        for (size_t i = 0; i < digits.size(); ++i) scale *= 10;
        value += double(*parseWholeNumber(digits)) / scale;
    }
    return negative ? -value : value;
}

}  // namespace platform
