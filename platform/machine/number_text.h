// Numbers written as text, read the strict way for command lines and scripts: decimal digits
// only, a minus sign first for a negative number and, where a fraction is allowed, a point
// with digits after it. Nothing else is taken: no spaces, plus sign, hexadecimal, octal
// reading of a leading 0, exponent, infinity or NaN, and no text after the number.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// A whole number; nothing when the text is not one or it does not fit in 64 bits.
std::optional<int64_t> parseWholeNumber(std::string_view text);
// A number with an optional fraction ("2", "0.5", "-1.25"); always finite.
std::optional<double> parseDecimalNumber(std::string_view text);

}  // namespace platform
