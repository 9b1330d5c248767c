#include "programs/common/number_options.h"

#include "platform/machine/number_text.h"

#include <cstdio>

namespace programs {

namespace {

std::string shown(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

}  // namespace

std::string readWholeNumber(const std::string& text, int64_t min, int64_t max, int64_t& value) {
    const std::optional<int64_t> v = platform::parseWholeNumber(text);
    if (!v || *v < min || *v > max)
        return "'" + text + "' is not a whole number from " + std::to_string(min) + " to " + std::to_string(max);
    value = *v;
    return {};
}

std::string readDecimalNumber(const std::string& text, double min, double max, double& value) {
    const std::optional<double> v = platform::parseDecimalNumber(text);
    if (!v || *v < min || *v > max)
        return "'" + text + "' is not a number from " + shown(min) + " to " + shown(max) + " in decimal digits";
    value = *v;
    return {};
}

CLI::Option* addDecimalOption(CLI::App& app, const std::string& name, double& target, double min, double max,
                              const std::string& description) {
    return app
        .add_option_function<std::string>(
            name,
            [&target, name, min, max](const std::string& text) {
                double value = 0;
                if (std::string why = readDecimalNumber(text, min, max, value); !why.empty())
                    throw CLI::ValidationError(name, why);
                target = value;
            },
            description)
        ->option_text("N");
}

}  // namespace programs
