// The terminal under job control, as a person meets it: modplay playing in an interactive
// shell on a pseudo-terminal, stopped with Ctrl-Z, brought back with fg, and then ended with
// its keys. It must answer them at once, without waiting for a line.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// An interactive bash on a pseudo-terminal, typed into and read like a person at a terminal.
class PtyShell {
public:
    PtyShell() {
        pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            setenv("PS1", "$ ", 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            execl("/bin/bash", "bash", "--norc", "--noprofile", "-i", static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~PtyShell() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }
    bool started() const { return pid_ > 0; }

    void type(const std::string& keys) { ASSERT_EQ(write(master_, keys.data(), keys.size()), ssize_t(keys.size())); }

    // Reads until `text` shows after what earlier waits consumed. False if the shell ends
    // first or nothing comes for a long while (a bound against a hang, not a measure).
    bool waitFor(const std::string& text) {
        for (int quiet = 0; quiet < 600;) {
            size_t at = output_.find(text, consumed_);
            if (at != std::string::npos) {
                consumed_ = at + text.size();
                return true;
            }
            struct pollfd p {master_, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) {
                ++quiet;
                continue;
            }
            char buffer[4096];
            ssize_t n = read(master_, buffer, sizeof buffer);
            if (n <= 0) return false;
            output_.append(buffer, size_t(n));
        }
        return false;
    }
    const std::string& output() const { return output_; }

private:
    pid_t pid_ = -1;
    int master_ = -1;
    std::string output_;
    size_t consumed_ = 0;
};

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

}  // namespace
