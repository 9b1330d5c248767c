// Linux console fonts in the PC Screen Font formats, version 1 and 2, plain or gzip-compressed:
// glyph bitmaps one bit a pixel, most significant bit leftmost, rows padded to whole bytes,
// and the optional table of the Unicode characters each glyph shows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {

class PsfFont {
public:
    // Empty on success, else the error.
    std::string load(const std::filesystem::path& file);
    std::string parse(std::span<const uint8_t> bytes);

    int width() const { return width_; }
    int height() const { return height_; }
    size_t glyphCount() const { return glyphCount_; }
    // The glyph that shows `codePoint`: from the font's table, else the code point as the glyph
    // number when the font has no table; -1 when there is none.
    int glyphFor(char32_t codePoint) const;
    // Row `row` of glyph `glyph`, the pixels in the high bits of the first bytes.
    const uint8_t* glyphRow(int glyph, int row) const {
        return &bitmaps_[(size_t(glyph) * size_t(height_) + size_t(row)) * rowBytes_];
    }
    size_t rowBytes() const { return rowBytes_; }

private:
    int width_ = 0, height_ = 0;
    size_t rowBytes_ = 0, glyphCount_ = 0;
    std::vector<uint8_t> bitmaps_;
    std::unordered_map<char32_t, int> glyphs_;
    bool hasTable_ = false;
};

// The 8x16 console font the text screen uses: the first of the Debian console fonts known here
// that is installed (console-setup's Lat15-VGA16, kbd's default8x16).
std::filesystem::path findConsoleFont();

}  // namespace platform
