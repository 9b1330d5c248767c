// modplay's command line as a person meets it: every bad value of every numeric option refused
// before anything plays, with exit code 2 and one line that starts with "modplay:" and names
// the option; the help in a listener's words within 80 columns.
#include "command_run.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

testing_support::CommandRun run(const std::string& commandLine) {
    return testing_support::runCommand(std::string(SKV_BIN_DIR) + "/modplay " + commandLine + " 2>&1");
}

std::string showSong() { return std::string(SKV_DATA_DIR) + "/TRV.XM"; }

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(ModplayUsage, EveryBadNumberIsRefusedNamingItsOption) {
    const char* options[] = {"--start",     "--volume", "--amplification", "--panning", "--interpolation",
                             "--smoothing", "--mode",   "--rate",          "--xms",     "--ems",
                             "--seconds",   "--seek",   "--loop"};
    // Quoted for the shell; "" is the empty value.
    const char* values[] = {"nan", "inf", "-inf", "99999999999999999999", "-99999999", "0x10", "1e2", "\"\"", "\" 5\"",
                            "5x", "1,5", "--"};
    for (const char* option : options) {
        for (const char* value : values) {
            const std::string arguments = std::string(option) + "=" + value + " " + showSong();
            SCOPED_TRACE(arguments);
            const testing_support::CommandRun r = run(arguments);
            EXPECT_EQ(r.exitCode, 2) << r.output;
            EXPECT_EQ(r.output.rfind("modplay: ", 0), 0u) << r.output;
            EXPECT_EQ(r.output.find('\n'), r.output.size() - 1) << r.output;
            EXPECT_TRUE(contains(r.output, option)) << r.output;
        }
    }
}

TEST(ModplayUsage, ValuesOutOfRangeAndAtItsEnds) {
    const struct {
        const char* arguments;
        int exitCode;
    } cases[] = {
        {"--rate 7999", 2},  {"--rate 192001", 2}, {"--volume 65", 2},  {"--panning -65", 2},
        {"--start 256", 2},  {"--mode 4", 2},      {"--loop 0", 2},     {"--seconds 86401", 2},
        {"--rate 8000", 0},  {"--rate 192000", 0}, {"--panning -64", 0}, {"--loop 1", 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.arguments);
        const testing_support::CommandRun r =
            run(std::string(k.arguments) + " --seconds 0.2 -o /dev/null " + showSong());
        EXPECT_EQ(r.exitCode, k.exitCode) << r.output;
        if (k.exitCode == 2) {
            EXPECT_EQ(r.output.rfind("modplay: ", 0), 0u) << r.output;
        }
    }
}

// The option parser's own errors get the prefix and exit code too.
TEST(ModplayUsage, ParserErrorsSpeakAsModplay) {
    for (const char* arguments : {"--no-such-option", "--rate", "--card sb99", "--seek 1 --start 1", "--info -o x.wav",
                                  "-o a.wav one.xm two.xm", "--json"}) {
        SCOPED_TRACE(arguments);
        const testing_support::CommandRun r = run(std::string(arguments) + " " + showSong());
        EXPECT_EQ(r.exitCode, 2) << r.output;
        EXPECT_EQ(r.output.rfind("modplay: ", 0), 0u) << r.output;
        EXPECT_EQ(r.output.find('\n'), r.output.size() - 1) << r.output;
    }
}

TEST(ModplayUsage, HelpInAListenersWordsWithin80Columns) {
    const testing_support::CommandRun help = run("--help");
    ASSERT_EQ(help.exitCode, 0);
    std::istringstream lines(help.output);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
    for (const char* word : {"intro", "the show"}) EXPECT_FALSE(contains(help.output, word)) << word;
    // The emulated machine's options come last, after a word on what they are.
    const size_t machine = help.output.find("--card");
    ASSERT_NE(machine, std::string::npos);
    for (const char* option : {"--rate", "--info", "--output", "--loop"})
        EXPECT_LT(help.output.find(option), machine) << option;
    EXPECT_TRUE(contains(help.output, "emulated Sound Blaster"));
}

}  // namespace
