// modplay on a terminal as a listener meets it: file names that cannot drive the terminal,
// the line cut by the columns it takes, the title above it, the total under --loop, the clock
// of a stopped and continued play, and the terminal put back on every way out, in bash and in
// dash.
#include "command_run.h"
#include "pty_shell.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using testing_support::PtyShell;

std::string modplayPath() { return std::string(SKV_BIN_DIR) + "/modplay"; }
std::string showSong() { return std::string(SKV_DATA_DIR) + "/TRV.XM"; }
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A folder of its own for the test's files, removed at the end.
struct Folder {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("skv_terminal_" + std::to_string(getpid()));
    Folder() { std::filesystem::create_directories(path); }
    ~Folder() { std::filesystem::remove_all(path); }
    std::string copyOfTheSong(const std::string& name) const {
        std::filesystem::copy_file(showSong(), path / name, std::filesystem::copy_options::overwrite_existing);
        return (path / name).string();
    }
};

TEST(ModplayTerminal, FileNamesCannotDriveTheTerminal) {
    Folder folder;
    // An escape sequence, a C1 control in UTF-8 and a byte that is not UTF-8.
    const std::string song = folder.copyOfTheSong("odd\x1b[2J\x1b[31mname\xc2\x9b" "1m\x9b.xm");
    PtyShell player({modplayPath(), song});
    ASSERT_TRUE(player.waitFor("order")) << player.output();
    player.type("q");
    EXPECT_EQ(player.exitStatus(), 0);
    player.waitFor("\x01");
    EXPECT_FALSE(contains(player.output(), "\x1b[2J")) << player.output();
    EXPECT_FALSE(contains(player.output(), "\x1b[31m")) << player.output();
    EXPECT_TRUE(contains(player.output(), "odd?[2J?[31mname?1m\xef\xbf\xbd.xm")) << player.output();
}

// Accented letters take one column for two bytes: the line takes the terminal's width, less
// one column, and no more.
TEST(ModplayTerminal, TheLineIsCutByColumns) {
    Folder folder;
    const std::string song = folder.copyOfTheSong("\xc3\xa9t\xc3\xa9 \xc3\xa0 l\xc3\xa0-bas.xm");
    PtyShell player({modplayPath(), song});
    player.setColumns(60);
    ASSERT_TRUE(player.waitFor("order")) << player.output();
    player.readFor(500);
    const std::string line = player.lastLine();
    size_t characters = 0;
    for (unsigned char c : line) characters += (c & 0xC0) != 0x80;
    EXPECT_EQ(characters, 59u) << line;
    EXPECT_GT(line.size(), 59u) << line;
    player.type("q");
    EXPECT_EQ(player.exitStatus(), 0);
}

TEST(ModplayTerminal, TheTitleIsShownAboveTheLine) {
    PtyShell player({modplayPath(), showSong()});
    ASSERT_TRUE(player.waitFor("Playing TRV.XM: \"")) << player.output();
    ASSERT_TRUE(player.waitFor("(XM, 15 channels)")) << player.output();
    player.type("q");
    EXPECT_EQ(player.exitStatus(), 0);
}

// Under --loop the time counts on past the song's end: the total is "∞", or the song's length
// as many times as it plays, with the pass playing.
TEST(ModplayTerminal, TheTotalUnderLoop) {
    const struct {
        const char* loop;
        const char* shown;
    } cases[] = {{"--loop", "0:00 / \xe2\x88\x9e  order 0/26"}, {"--loop=2", " / 9:42  order 0/26"},
                 {"--loop=2", "loop 1/3"}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.loop);
        PtyShell player({modplayPath(), k.loop, showSong()});
        EXPECT_TRUE(player.waitFor(k.shown)) << player.output();
        player.type("q");
        EXPECT_EQ(player.exitStatus(), 0);
    }
}

// The time stopped with Ctrl-Z is not played time: the clock goes on from where it stood, and
// --seconds counts only what was played.
TEST(ModplayTerminal, StoppedTimeIsLeftOutOfTheClock) {
    PtyShell shell;
    ASSERT_TRUE(shell.started());
    ASSERT_TRUE(shell.waitFor("$ "));
    shell.type(modplayPath() + " --seconds 3 " + showSong() + "\n");
    ASSERT_TRUE(shell.waitFor("0:01 / 3:14")) << shell.output();
    shell.type("\x1a");
    ASSERT_TRUE(shell.waitFor("Stopped")) << shell.output();
    ASSERT_TRUE(shell.waitFor("$ ")) << shell.output();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const auto continued = std::chrono::steady_clock::now();
    shell.type("fg\n");
    ASSERT_TRUE(shell.waitFor("order")) << shell.output();
    shell.readFor(300);
    EXPECT_TRUE(contains(shell.lastLine(), "0:01 / 3:14") || contains(shell.lastLine(), "0:02 / 3:14"))
        << shell.lastLine();
    ASSERT_TRUE(shell.waitFor("$ ")) << shell.output();
    // About 1.5 s of the 3 were left when it stopped.
    EXPECT_GT(std::chrono::steady_clock::now() - continued, std::chrono::milliseconds(900));
}

// Every way out puts the terminal back (echo and line mode) and ends the progress line, under
// bash (which puts the terminal back itself after a signal) and dash (which does not).
TEST(ModplayTerminal, EveryWayOutRestoresTheTerminal) {
    const struct {
        const char* name;
        int signal;        // 0: the key
        const char* key;
        const char* status;
    } ways[] = {{"q", 0, "q", "status=0"},          {"end of the list", 0, "n", "status=0"},
                {"SIGQUIT", SIGQUIT, "", "status=131"}, {"SIGHUP", SIGHUP, "", "status=129"},
                {"SIGTERM", SIGTERM, "", "status=143"}, {"SIGINT", SIGINT, "", "status=130"},
                {"Ctrl-\\", 0, "\x1c", "status=131"},   {"Ctrl-C", 0, "\x03", "status=130"}};
    for (const char* shellPath : {"/bin/bash", "/bin/dash"}) {
        for (const auto& w : ways) {
            SCOPED_TRACE(std::string(shellPath) + ": " + w.name);
            const std::vector<std::string> command =
                std::string(shellPath) == "/bin/bash" ? std::vector<std::string>{shellPath, "--norc", "--noprofile", "-i"}
                                                      : std::vector<std::string>{shellPath, "-i"};
            PtyShell shell(command);
            ASSERT_TRUE(shell.waitFor("$ "));
            // The player's own process id, for the signal.
            shell.type("sh -c 'echo pid=$$; exec " + modplayPath() + " " + showSong() + "'\n");
            ASSERT_TRUE(shell.waitFor("pid=")) << shell.output();
            ASSERT_TRUE(shell.waitFor("order")) << shell.output();
            const size_t at = shell.output().find_first_of("0123456789", shell.output().find("pid=", shell.output().find("exec"))) - 4;
            const pid_t pid = pid_t(std::stol(shell.output().substr(at + 4)));
            ASSERT_TRUE(shell.waitFor("volume 64")) << shell.output();
            if (w.signal) kill(pid, w.signal);
            else shell.type(w.key);
            ASSERT_TRUE(shell.waitFor("$ ")) << shell.output();
            const std::string out = shell.output();
            EXPECT_NE(out.find('\n', out.rfind("volume 64")), std::string::npos) << out;
            shell.type("echo status=$?; stty -a | tr ' ' '\\n' | grep -x -e -echo -e -icanon; echo done\n");
            ASSERT_TRUE(shell.waitFor(w.status)) << shell.output();
            ASSERT_TRUE(shell.waitFor("done")) << shell.output();
            const std::string after = shell.output().substr(shell.output().find(w.status));
            EXPECT_FALSE(contains(after, "-echo")) << after;
            EXPECT_FALSE(contains(after, "-icanon")) << after;
        }
    }
}

// Without an audio device: one word for the whole run, however many files.
TEST(ModplayTerminal, NoAudioDeviceIsSaidOnce) {
    const testing_support::CommandRun r = testing_support::runCommand(
        "SDL_AUDIODRIVER=no-such-driver " + modplayPath() + " --seconds 0.2 " + showSong() + " " + showSong() + " 2>&1");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    const size_t first = r.output.find("modplay: no audio device");
    ASSERT_NE(first, std::string::npos) << r.output;
    EXPECT_TRUE(contains(r.output, "playing silently")) << r.output;
    EXPECT_EQ(r.output.find("no audio device", first + 20), std::string::npos) << r.output;
}

}  // namespace
