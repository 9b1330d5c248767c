// cmake --install as a packager runs it: the programs, their data and their manual pages under
// a prefix of one's choice, the programs working from any folder, the pages readable by man.
#include "command_run.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using testing_support::CommandRun;

// Appends the redirection to the command text, so in fromElsewhere it applies to the program after
// the cd, and its messages reach the checks and failure reports.
CommandRun shell(const std::string& command) { return testing_support::runCommand(command + " 2>&1"); }

// Gives each test its own full install, made in SetUp and deleted in TearDown, with an empty
// sibling folder to run the programs from.
class Installed : public testing::Test {
protected:
    void SetUp() override {
        // The process number keeps test processes running at once apart; tests within one process
        // reuse the path in turn.
        root_ = std::filesystem::temp_directory_path() / ("skv_install_" + std::to_string(getpid()));
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "elsewhere");
        CommandRun install = shell(std::string("'") + SKV_CMAKE_COMMAND + "' --install '" + SKV_BUILD_DIR + "' --prefix '" +
                            prefix().string() + "'");
        // A fatal failure here skips the test body, so nothing is checked against a half-made
        // install; TearDown still runs.
        ASSERT_EQ(install.exitCode, 0) << install.output;
    }
    void TearDown() override { std::filesystem::remove_all(root_); }
    std::filesystem::path prefix() const { return root_ / "prefix"; }
    // Runs a command from a folder that has nothing of the build or the install.
    CommandRun fromElsewhere(const std::string& command) const {
        return shell("cd '" + (root_ / "elsewhere").string() + "' && " + command);
    }
    std::filesystem::path root_;
};

TEST_F(Installed, ProgramsFindTheirDataUnderAnyPrefix) {
    for (const char* file : {"bin/intro", "bin/modplay", "share/skv-intro/TRV.XM", "share/skv-intro/intro01.d01",
                             "share/skv-intro/intro02.d02", "share/skv-intro/intro03.d03", "share/skv-intro/skv.d04",
                             "share/man/man1/modplay.1", "share/man/man6/intro.6"})
        EXPECT_TRUE(std::filesystem::exists(prefix() / file)) << file;
    const std::string bin = (prefix() / "bin").string();
    // The only key answers the music prompt with no, so no later key cuts the show short and its
    // picture files get opened.
    CommandRun show = fromElsewhere(bin + "/intro --headless --keys n@0");
    EXPECT_EQ(show.exitCode, 0) << show.output;
    // The exit code alone proves too little: a picture that cannot be opened only brings a warning
    // and a black screen.
    EXPECT_EQ(show.output.find("cannot be opened"), std::string::npos) << show.output;
    EXPECT_EQ(show.output.find("missing"), std::string::npos) << show.output;
    CommandRun render = fromElsewhere(bin + "/modplay --seconds 1 -o x.wav " + (prefix() / "share/skv-intro/TRV.XM").string());
    EXPECT_EQ(render.exitCode, 0) << render.output;
    // The relative name x.wav lands in the folder the command ran from. The floor of 44000 bytes
    // rejects a file holding little more than a header; an absent file makes file_size throw,
    // which also fails the test.
    EXPECT_GT(std::filesystem::file_size(root_ / "elsewhere/x.wav"), 44u * 1000);
    for (const char* program : {"intro", "modplay"}) {
        CommandRun version = fromElsewhere(bin + "/" + program + " --version");
        EXPECT_EQ(version.exitCode, 0) << version.output;
        EXPECT_NE(version.output.find(std::string(program) + " 1.0"), std::string::npos) << version.output;
    }
}

TEST_F(Installed, ManualPagesRender) {
    const struct {
        const char* page;
        std::vector<std::string> says;
    } cases[] = {
        {"share/man/man1/modplay.1", {"MODPLAY(1)", "--info", "EXIT STATUS", "0xFFFFFFFF"}},
        {"share/man/man6/intro.6", {"INTRO(6)", "--headless", "share/skv-intro"}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.page);
        // The fixed width keeps line breaks independent of the terminal, -l takes the page by path
        // rather than from man's search path, and the pipe keeps a pager from starting.
        CommandRun man = shell("MANWIDTH=80 man --warnings -l '" + (prefix() / k.page).string() + "' | cat");
        EXPECT_EQ(man.exitCode, 0) << man.output;
        EXPECT_EQ(man.output.find("warning"), std::string::npos) << man.output;
        for (const std::string& text : k.says) EXPECT_NE(man.output.find(text), std::string::npos) << text;
    }
}

}  // namespace
