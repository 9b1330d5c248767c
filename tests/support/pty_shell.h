// A program on a pseudo-terminal, typed into and read like a person at a terminal, for the
// tests of keys, job control and the progress line. SDL's dummy drivers stand in for the
// audio device and the display.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace testing_support {

// By default an interactive bash.
class PtyShell {
public:
    explicit PtyShell(std::vector<std::string> command = {"/bin/bash", "--norc", "--noprofile", "-i"}) {
        std::vector<char*> argv;
        for (std::string& word : command) argv.push_back(word.data());
        argv.push_back(nullptr);
        pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            setenv("PS1", "$ ", 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }
    // The program's exit status once it has ended.
    int exitStatus() {
        int status = 0;
        if (waitpid(pid_, &status, 0) != pid_) return -1;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    void signal(int number) { kill(pid_, number); }
    // The terminal's width, as a resized window sets it.
    void setColumns(int columns) {
        struct winsize size {};
        size.ws_row = 24;
        size.ws_col = uint16_t(columns);
        ioctl(master_, TIOCSWINSZ, &size);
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
    // Reads what comes for `milliseconds`.
    void readFor(int milliseconds) {
        for (int waited = 0; waited < milliseconds; waited += 20) {
            struct pollfd p {master_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            char buffer[4096];
            ssize_t n = read(master_, buffer, sizeof buffer);
            if (n <= 0) return;
            output_.append(buffer, size_t(n));
        }
    }
    // The progress line last drawn: the text after the last carriage return, without the
    // line's clearing sequence.
    std::string lastLine() const {
        size_t from = output_.rfind('\r');
        std::string line = output_.substr(from == std::string::npos ? 0 : from + 1);
        if (size_t end = line.find("\x1b[K"); end != std::string::npos) line.resize(end);
        return line;
    }
    const std::string& output() const { return output_; }

private:
    pid_t pid_ = -1;
    int master_ = -1;
    std::string output_;
    size_t consumed_ = 0;
};

}  // namespace testing_support
