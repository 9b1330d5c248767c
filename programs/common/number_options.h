// Numeric command-line options read the strict way (platform/machine/number_text.h) and
// checked against their range while the command line is parsed, so that a bad value is a usage
// error naming the option before anything starts. CLI11's own reading would take hexadecimal,
// octal, exponents, NaN and infinities.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <string>

namespace programs {

// Why `text` is not a whole number from `min` to `max`, else empty; the number in `value`.
std::string readWholeNumber(const std::string& text, int64_t min, int64_t max, int64_t& value);
// Why `text` is not a number (a fraction allowed) from `min` to `max`, else empty.
std::string readDecimalNumber(const std::string& text, double min, double max, double& value);

// An option whose value is a whole number from `min` to `max`, stored in `target`.
template <class Number>
CLI::Option* addWholeNumberOption(CLI::App& app, const std::string& name, Number& target, int64_t min, int64_t max,
                                  const std::string& description) {
    return app
        .add_option_function<std::string>(
            name,
            [&target, name, min, max](const std::string& text) {
                int64_t value = 0;
                if (std::string why = readWholeNumber(text, min, max, value); !why.empty())
                    throw CLI::ValidationError(name, why);
                target = Number(value);
            },
            description)
        ->option_text("N");
}

// An option whose value is a number (a fraction allowed) from `min` to `max`.
CLI::Option* addDecimalOption(CLI::App& app, const std::string& name, double& target, double min, double max,
                              const std::string& description);

}  // namespace programs
