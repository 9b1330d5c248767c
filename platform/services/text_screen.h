// The 80x25 colour text screen: characters with attributes (foreground 0..15 in the low
// nibble, background 0..7 above it), a cursor, and the teletype rules for writing: carriage
// return, line feed, wrap at column 80 and scrolling at the bottom. A listener sees every
// change, so a host can mirror the screen on a terminal or standard output.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

class TextScreenListener {
public:
    virtual ~TextScreenListener() = default;
    virtual void textCleared() = 0;
    virtual void textWritten(char c, uint8_t attribute) = 0;  // includes '\r' and '\n'
};

class TextScreen {
public:
    static constexpr int kColumns = 80, kRows = 25;

    TextScreen() { cells_.fill(0x0720); }
    void setListener(TextScreenListener* l) { listener_ = l; }
    void clear();  // blanks in light grey on black, cursor top left
    void write(char c, uint8_t attribute);
    void write(std::string_view s, uint8_t attribute);

    int cursorRow() const { return row_; }
    int cursorColumn() const { return column_; }
    char charAt(int row, int column) const { return char(cells_[row * kColumns + column] & 0xFF); }
    uint8_t attributeAt(int row, int column) const { return uint8_t(cells_[row * kColumns + column] >> 8); }
    std::string rowText(int row) const;  // without trailing blanks

private:
    void scroll();

    std::array<uint16_t, kColumns * kRows> cells_{};
    int row_ = 0, column_ = 0;
    TextScreenListener* listener_ = nullptr;
};

}  // namespace platform
