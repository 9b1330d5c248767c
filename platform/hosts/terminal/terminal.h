// The text screen on a real terminal: characters written with ANSI colours, keys read from
// the terminal without echo, and the terminal put back as it was on every way out (normal
// end, exception, signal). Stopped with Ctrl-Z the program gives the shell its terminal back
// as it was; continued in the foreground it sets its own mode up again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class Terminal {
public:
    Terminal();
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Keys read without waiting since the last call, as BIOS key words.
    std::vector<uint16_t> pollKeys();
    void clear();
    void write(char c, uint8_t attribute);
    void flush();
    void restore();
    // The error number of the first write to standard output that failed (0: none).
    int outputError() const { return outputError_; }

    // The escape sequence selecting a text attribute (foreground in the low nibble, background
    // in bits 4..6). Light grey on black is the terminal's own default colours.
    static std::string attributeSequence(uint8_t attribute);
    // Decodes terminal input bytes into key words; incomplete escape sequences stay in `pending`.
    static std::vector<uint16_t> decodeKeys(std::string& pending, bool final);

private:
    bool rawInput_ = false;
    bool output_ = false;
    int lastAttribute_ = -1;
    int outputError_ = 0;
    std::string pending_;
};

}  // namespace platform
