// Numbers on modplay's command line, read strictly: plain decimal digits (a sign for the
// options that take one, a decimal point for times), no hexadecimal, exponents, spaces or
// trailing text, and a range checked before anything starts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace modplay {

// Why `text` is not a whole number from `lowest` to `highest`; nothing when it is one (then
// `value` holds it).
std::optional<std::string> readWholeNumber(const std::string& text, long lowest, long highest, long& value);

// Why `text` is not a time in seconds (digits with an optional decimal point) from 0 (or
// above 0 when `zero` is false) up to `highest`; nothing when it is one.
std::optional<std::string> readSeconds(const std::string& text, bool zero, double highest, double& seconds);

}  // namespace modplay
