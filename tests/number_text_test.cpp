// Numbers on command lines and in key scripts: decimal digits only, nothing around them.
#include "platform/machine/number_text.h"

#include <gtest/gtest.h>

#include <optional>

TEST(NumberText, WholeNumbersInDecimalDigitsOnly) {
    const struct {
        const char* text;
        std::optional<int64_t> value;
    } cases[] = {
        {"0", 0}, {"42", 42}, {"-7", -7}, {"007", 7}, {"9223372036854775807", INT64_MAX},
        {"", {}}, {"-", {}}, {"+1", {}}, {" 1", {}}, {"1 ", {}}, {"0x10", {}}, {"1e3", {}}, {"1.0", {}},
        {"nan", {}}, {"inf", {}}, {"9223372036854775808", {}}, {"4294967312", 4294967312LL}, {"1,5", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::parseWholeNumber(c.text), c.value) << "'" << c.text << "'";
}

TEST(NumberText, DecimalNumbersWithAnOptionalFraction) {
    const struct {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"0", 0.0}, {"1.5", 1.5}, {"-0.25", -0.25}, {"600", 600.0}, {"0.000000001", 1e-9},
        {"", {}}, {".5", {}}, {"5.", {}}, {"1.2.3", {}}, {"nan", {}}, {"NaN", {}}, {"inf", {}}, {"-inf", {}},
        {"1e3", {}}, {"0x10", {}}, {"0x1p3", {}}, {" 1", {}}, {"1 ", {}}, {"+1", {}}, {"1s", {}},
        {"99999999999999999999", {}},
    };
    for (const auto& c : cases) {
        const std::optional<double> got = platform::parseDecimalNumber(c.text);
        ASSERT_EQ(got.has_value(), c.value.has_value()) << "'" << c.text << "'";
        if (got) {
            EXPECT_DOUBLE_EQ(*got, *c.value) << "'" << c.text << "'";
        }
    }
}
