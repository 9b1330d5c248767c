#include "platform/hosts/terminal/terminal.h"

#include "platform/machine/key_codes.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

namespace {

struct termios savedTermios, rawTermios;
bool termiosSaved = false;
// Raw input is in force: what the stop and continue handlers put back or set up again.
volatile sig_atomic_t rawActive = 0;
struct sigaction previousStop {}, previousContinue {};
bool jobSignalsRouted = false;

void restoreAtExit() {
    if (termiosSaved) tcsetattr(STDIN_FILENO, TCSANOW, &savedTermios);
}

bool inForeground() { return tcgetpgrp(STDIN_FILENO) == getpgrp(); }

// Raw mode again when the program is continued in the foreground; continued in the
// background it leaves the terminal to the shell and sets it up at the next continue.
// Only async-signal-safe calls here and in onStop.
extern "C" void onContinue(int) {
    const int saved = errno;
    if (rawActive && inForeground()) tcsetattr(STDIN_FILENO, TCSANOW, &rawTermios);
    errno = saved;
}

// Ctrl-Z: the terminal goes back to the shell as it was, then the program stops as it would
// without this handler; it runs on here when continued.
extern "C" void onStop(int) {
    const int saved = errno;
    if (rawActive) tcsetattr(STDIN_FILENO, TCSANOW, &savedTermios);
    struct sigaction plain {}, ours {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    sigaction(SIGTSTP, &plain, &ours);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    raise(SIGTSTP);
    sigaction(SIGTSTP, &ours, nullptr);
    onContinue(SIGCONT);
    errno = saved;
}

void routeJobSignals() {
    if (jobSignalsRouted) return;
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sa.sa_handler = onStop;
    sigaction(SIGTSTP, &sa, &previousStop);
    sa.sa_handler = onContinue;
    sigaction(SIGCONT, &sa, &previousContinue);
    jobSignalsRouted = true;
}

void unrouteJobSignals() {
    if (!jobSignalsRouted) return;
    sigaction(SIGTSTP, &previousStop, nullptr);
    sigaction(SIGCONT, &previousContinue, nullptr);
    jobSignalsRouted = false;
}

// VGA text colours in the order of their attribute numbers, as ANSI colour numbers.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

Terminal::Terminal() {
    output_ = isatty(STDOUT_FILENO);
    if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &savedTermios) == 0) {
        termiosSaved = true;
        static bool registered = false;
        if (!registered) std::atexit(restoreAtExit);
        registered = true;
        rawTermios = savedTermios;
        rawTermios.c_lflag &= ~tcflag_t(ICANON | ECHO);
        rawTermios.c_cc[VMIN] = 0;
        rawTermios.c_cc[VTIME] = 0;
        routeJobSignals();
        rawInput_ = tcsetattr(STDIN_FILENO, TCSANOW, &rawTermios) == 0;
        rawActive = rawInput_;
    }
}

Terminal::~Terminal() { restore(); }

void Terminal::restore() {
    if (output_ && lastAttribute_ != -1) std::fputs("\x1b[0m", stdout);
    lastAttribute_ = -1;
    flush();
    if (rawInput_) {
        rawActive = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &savedTermios);
        rawInput_ = false;
    }
    unrouteJobSignals();
}

std::string Terminal::attributeSequence(uint8_t attribute) {
    int fg = attribute & 0x0F, bg = (attribute >> 4) & 0x07;
    std::string s = "\x1b[0";
    if (fg != 7) {
        s += fg >= 8 ? ";9" : ";3";
        s += char('0' + kAnsiColour[fg & 7]);
    }
    if (bg != 0) {
        s += ";4";
        s += char('0' + kAnsiColour[bg]);
    }
    return s + "m";
}

void Terminal::clear() {
    std::fputs(output_ ? "\x1b[0m\x1b[2J\x1b[H" : "\n", stdout);
    lastAttribute_ = -1;
    flush();
}

void Terminal::write(char c, uint8_t attribute) {
    if (c == '\r') return;
    if (output_ && c != '\n' && attribute != lastAttribute_) {
        std::fputs(attributeSequence(attribute).c_str(), stdout);
        lastAttribute_ = attribute;
    }
    std::fputc(c, stdout);
    if (c == '\n') flush();
}

void Terminal::flush() {
    if (std::fflush(stdout) != 0 && outputError_ == 0) outputError_ = errno != 0 ? errno : EIO;
}

std::vector<uint16_t> Terminal::pollKeys() {
    // Text written without a line end (a prompt) shows while the program waits.
    flush();
    if (!rawInput_) return {};
    // Only what is there: after a stop and continue the terminal may be in line mode for a
    // moment, where a read would wait for a whole line.
    char buf[64];
    for (;;) {
        struct pollfd in {STDIN_FILENO, POLLIN, 0};
        if (::poll(&in, 1, 0) <= 0 || !(in.revents & POLLIN)) break;
        ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) break;
        pending_.append(buf, size_t(n));
    }
    return decodeKeys(pending_, true);
}

std::vector<uint16_t> Terminal::decodeKeys(std::string& in, bool final) {
    std::vector<uint16_t> keys;
    size_t i = 0;
    while (i < in.size()) {
        unsigned char c = uint8_t(in[i]);
        if (c == 0x1B) {
            if (i + 1 >= in.size()) {
                if (!final) break;
                keys.push_back(*keyForName("esc"));
                ++i;
                continue;
            }
            if (in[i + 1] != '[' && in[i + 1] != 'O') {
                keys.push_back(*keyForName("esc"));
                ++i;
                continue;
            }
            size_t j = i + 2;
            while (j < in.size() && !(uint8_t(in[j]) >= 0x40 && uint8_t(in[j]) <= 0x7E)) ++j;
            if (j >= in.size()) {
                if (!final) break;
                i = in.size();
                continue;
            }
            std::string body = in.substr(i + 2, j - i - 2);
            char last = in[j];
            const char* name = nullptr;
            switch (last) {
            case 'A': name = "up"; break;
            case 'B': name = "down"; break;
            case 'C': name = "right"; break;
            case 'D': name = "left"; break;
            case 'H': name = "home"; break;
            case 'F': name = "end"; break;
            case 'P': name = "f1"; break;
            case 'Q': name = "f2"; break;
            case 'R': name = "f3"; break;
            case 'S': name = "f4"; break;
            case '~': {
                static const char* tilde[] = {nullptr, "home", "ins", "del", "end", "pgup", "pgdn",
                                              "home", "end", nullptr, nullptr, "f1", "f2", "f3", "f4",
                                              "f5", nullptr, "f6", "f7", "f8", "f9", "f10"};
                int code = std::atoi(body.c_str());
                if (code > 0 && code < int(std::size(tilde))) name = tilde[code];
                break;
            }
            default: break;
            }
            if (name) keys.push_back(*keyForName(name));
            i = j + 1;
            continue;
        }
        if (c == '\n' || c == '\r') keys.push_back(*keyForName("enter"));
        else if (c == 0x7F || c == 0x08) keys.push_back(*keyForName("backspace"));
        else if (c == '\t') keys.push_back(*keyForName("tab"));
        else if (auto k = keyForCharacter(char(c))) keys.push_back(*k);
        ++i;
    }
    in.erase(0, i);
    return keys;
}

}  // namespace platform
