// The terminal under job control, as a person meets it: modplay playing in an interactive
// shell on a pseudo-terminal, stopped with Ctrl-Z, brought back with fg, and then ended with
// its keys. It must answer them at once, without waiting for a line.
#include "pty_shell.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

using testing_support::PtyShell;

TEST(TerminalJobControl, KeysWorkAfterStopAndContinue) {
    const struct {
        const char* name;
        int stops;         // Ctrl-Z and fg this many times
        const char* key;   // then this key, with no line end
        const char* status;
    } cases[] = {
        {"q quits", 1, "q", "status=0"},
        {"Ctrl-C ends", 1, "\x03", "status=130"},
        {"q after two stops", 2, "q", "status=0"},
    };
    const std::string song = std::string(SKV_DATA_DIR) + "/TRV.XM";
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        PtyShell shell;
        ASSERT_TRUE(shell.started());
        ASSERT_TRUE(shell.waitFor("$ "));
        shell.type(std::string(SKV_BIN_DIR) + "/modplay --seconds 600 " + song + "\n");
        ASSERT_TRUE(shell.waitFor("order")) << shell.output();
        for (int i = 0; i < k.stops; ++i) {
            shell.type("\x1a");
            ASSERT_TRUE(shell.waitFor("Stopped")) << shell.output();
            ASSERT_TRUE(shell.waitFor("$ ")) << shell.output();
            shell.type("fg\n");
            // The progress line shows again: the player runs.
            ASSERT_TRUE(shell.waitFor("order")) << shell.output();
        }
        shell.type(k.key);
        ASSERT_TRUE(shell.waitFor("$ ")) << shell.output();
        shell.type("echo status=$?\n");
        EXPECT_TRUE(shell.waitFor(k.status)) << shell.output();
    }
}

// The show's sound prompt reads the terminal too: stopped and continued at the prompt, it
// takes the answer, and a key then ends the show with its end message.
TEST(TerminalJobControl, TheShowsPromptAnswersAfterStopAndContinue) {
    PtyShell shell;
    ASSERT_TRUE(shell.started());
    ASSERT_TRUE(shell.waitFor("$ "));
    shell.type(std::string(SKV_BIN_DIR) + "/intro --data " + SKV_DATA_DIR + "\n");
    ASSERT_TRUE(shell.waitFor("(J/N)")) << shell.output();
    shell.type("\x1a");
    ASSERT_TRUE(shell.waitFor("Stopped")) << shell.output();
    ASSERT_TRUE(shell.waitFor("$ ")) << shell.output();
    shell.type("fg\n");
    ASSERT_TRUE(shell.waitFor("intro")) << shell.output();
    shell.type("n");
    shell.type("x");
    ASSERT_TRUE(shell.waitFor("Stay tuned")) << shell.output();
    ASSERT_TRUE(shell.waitFor("$ ")) << shell.output();
    shell.type("echo status=$?\n");
    EXPECT_TRUE(shell.waitFor("status=0")) << shell.output();
}

std::string modplayPath() { return std::string(SKV_BIN_DIR) + "/modplay"; }

// The progress line names the file and shows the song's length, speed and tempo; + and -
// change the volume, n and p go to the next and the previous file.
TEST(ModplayProgress, LineAndKeys) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("skv_progress_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    for (const char* name : {"first.xm", "second.xm"})
        std::filesystem::copy_file(std::string(SKV_DATA_DIR) + "/TRV.XM", folder / name,
                                   std::filesystem::copy_options::overwrite_existing);
    PtyShell player({modplayPath(), (folder / "first.xm").string(), (folder / "second.xm").string()});
    ASSERT_TRUE(player.waitFor("first.xm  0:0")) << player.output();
    ASSERT_TRUE(player.waitFor(" / 3:14  order ")) << player.output();
    ASSERT_TRUE(player.waitFor("  speed 6  tempo 125  volume 64")) << player.output();
    player.type("-");
    EXPECT_TRUE(player.waitFor("volume 60")) << player.output();
    player.type("n");
    EXPECT_TRUE(player.waitFor("second.xm  0:0")) << player.output();
    // The volume stays as set for the next file.
    EXPECT_TRUE(player.waitFor("volume 60")) << player.output();
    player.type("p");
    EXPECT_TRUE(player.waitFor("first.xm  0:0")) << player.output();
    player.type("q");
    EXPECT_EQ(player.exitStatus(), 0);
    std::filesystem::remove_all(folder);
}

// Every way out ends the progress line, so the shell's prompt starts on a line of its own.
TEST(ModplayProgress, EndsItsLineOnEveryWayOut) {
    const struct {
        const char* name;
        int signal;       // 0: the key
        const char* key;
        int status;
        const char* start = "0";  // --start
    } cases[] = {{"q", 0, "q", 0}, {"n on the last file", 0, "n", 0}, {"Right on the last order", 0, "\x1b[C", 0, "25"},
                 {"Ctrl-C", SIGINT, "", 130}, {"SIGTERM", SIGTERM, "", 143}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        PtyShell player({modplayPath(), "--start", k.start, std::string(SKV_DATA_DIR) + "/TRV.XM"});
        ASSERT_TRUE(player.waitFor("order")) << player.output();
        ASSERT_TRUE(player.waitFor("volume 64")) << player.output();
        if (k.signal) player.signal(k.signal);
        else player.type(k.key);
        EXPECT_EQ(player.exitStatus(), k.status);
        player.waitFor("\x01");  // reads what is left: the program has ended
        const std::string& out = player.output();
        const size_t lastLine = out.rfind("order");
        ASSERT_NE(lastLine, std::string::npos);
        EXPECT_NE(out.find('\n', lastLine), std::string::npos) << out;
    }
}

}  // namespace
