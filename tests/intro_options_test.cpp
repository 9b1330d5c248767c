// The show's command line: every bad value of every numeric option, and every other usage
// error, ends the program before anything starts with exit code 2 and one line naming the
// option.
#include "command_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Refusal {
    int exitCode = -1;
    std::vector<std::string> lines;  // standard error
    std::string output;              // standard output
};

Refusal runIntro(const std::string& arguments) {
    const std::string command = std::string("cd / && '") + SKV_BIN_DIR + "/intro' " + arguments +
                                " </dev/null 2>&1 >/dev/null";
    testing_support::CommandRun run = testing_support::runCommand(command);
    Refusal r;
    r.exitCode = run.exitCode;
    for (size_t at = 0; at < run.output.size();) {
        size_t end = run.output.find('\n', at);
        if (end == std::string::npos) end = run.output.size();
        r.lines.push_back(run.output.substr(at, end - at));
        at = end + 1;
    }
    return r;
}

std::string quoted(const std::string& s) { return "'" + s + "'"; }

}  // namespace

TEST(IntroOptions, EveryNumericOptionRefusesWhatIsNotANumberInItsRange) {
    const struct {
        const char* option;
        std::string context;  // what the option goes with
        std::string prefix, suffix;  // around the number in the value
    } options[] = {
        {"--scale", "", "", ""},
        {"--xms", "--headless", "", ""},
        {"--ems", "--headless", "", ""},
        {"--video-quality", "--headless --video /nonexistent/v.mp4", "", ""},
        {"--video-tail", "--headless --video /nonexistent/v.mp4", "", ""},
        {"--video-size", "--headless --video /nonexistent/v.mp4", "", "x16"},
        {"--video-size", "--headless --video /nonexistent/v.mp4", "16x", ""},
        {"--keys", "--headless", "j@", ""},
    };
    const char* badNumbers[] = {"nan", "inf", "-inf", "99999999999999999999", "-1", "0x10", "", "1e2", "2 "};
    for (const auto& o : options) {
        for (const char* number : badNumbers) {
            const std::string value = o.prefix + number + o.suffix;
            SCOPED_TRACE(std::string(o.option) + " " + quoted(value));
            const Refusal r = runIntro(o.context + " " + o.option + " " + quoted(value));
            EXPECT_EQ(r.exitCode, 2);
            ASSERT_EQ(r.lines.size(), 1u);
            EXPECT_NE(r.lines[0].find(o.option), std::string::npos) << r.lines[0];
            // The value refused, or the part of it that is wrong.
            const bool quotesIt = r.lines[0].find(quoted(value)) != std::string::npos ||
                                  r.lines[0].find(quoted(number)) != std::string::npos;
            EXPECT_TRUE(quotesIt) << r.lines[0];
        }
    }
}

TEST(IntroOptions, UsageErrorsEndWithCodeTwoAndOneLineNamingTheOption) {
    const struct {
        std::string arguments;
        const char* named;
    } cases[] = {
        {"--bogus", "--bogus"},
        {"--headless --keys n@0 --keys n@1", "--keys"},
        {"--headless --scale", "--scale"},
        {"--frames /nonexistent", "--frames"},
        {"--wav /nonexistent/o.wav", "--wav"},
        {"--keys n@0", "--keys"},
        {"--video /nonexistent/v.mp4", "--video"},
        {"--headless --video-size 320x240", "--video-size"},
        {"--headless --video-tail 1", "--video-tail"},
        {"--headless --video-quality 20", "--video-quality"},
        {"--headless --keys n@0,,j@1", "--keys"},
        {"--headless --card sb64", "--card"},
        {"--headless --video-size 4294967312x16 --video /nonexistent/v.mp4", "--video-size"},
        {"--headless --video-size 17x16 --video /nonexistent/v.mp4", "--video-size"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Refusal r = runIntro(c.arguments);
        EXPECT_EQ(r.exitCode, 2);
        ASSERT_EQ(r.lines.size(), 1u);
        EXPECT_NE(r.lines[0].find(c.named), std::string::npos) << r.lines[0];
    }
}
