#include "platform/terminal.h"

#include "platform/key_codes.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

namespace {

struct termios savedTermios;
bool termiosSaved = false;

void restoreAtExit() {
    if (termiosSaved) tcsetattr(STDIN_FILENO, TCSANOW, &savedTermios);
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
        struct termios raw = savedTermios;
        raw.c_lflag &= ~tcflag_t(ICANON | ECHO);
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        rawInput_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
    }
}

Terminal::~Terminal() { restore(); }

void Terminal::restore() {
    if (output_ && lastAttribute_ != -1) std::fputs("\x1b[0m", stdout);
    lastAttribute_ = -1;
    std::fflush(stdout);
    if (rawInput_) {
        tcsetattr(STDIN_FILENO, TCSANOW, &savedTermios);
        rawInput_ = false;
    }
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
    std::fflush(stdout);
}

void Terminal::write(char c, uint8_t attribute) {
    if (c == '\r') return;
    if (output_ && c != '\n' && attribute != lastAttribute_) {
        std::fputs(attributeSequence(attribute).c_str(), stdout);
        lastAttribute_ = attribute;
    }
    std::fputc(c, stdout);
    if (c == '\n') std::fflush(stdout);
}

void Terminal::flush() { std::fflush(stdout); }

std::vector<uint16_t> Terminal::pollKeys() {
    // Text written without a line end (a prompt) shows while the program waits.
    std::fflush(stdout);
    if (!rawInput_) return {};
    char buf[64];
    ssize_t n;
    while ((n = ::read(STDIN_FILENO, buf, sizeof buf)) > 0) pending_.append(buf, size_t(n));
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
