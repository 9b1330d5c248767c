// The starfield's font and its two blocks of scrolling text.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace scenes::starfield {

inline constexpr int kGlyphCount = 42, kGlyphWidth = 7, kGlyphHeight = 9, kLineLength = 18;
inline constexpr uint8_t kBlankGlyph = 40;

// 9 rows of 7 bytes, 1 for a set pixel.
using Glyph = std::array<uint8_t, kGlyphWidth * kGlyphHeight>;
// Glyph numbers, 1..42.
using TextLine = std::array<uint8_t, kLineLength>;

// Glyphs are numbered 1..42: A..Z, 0..9, then . , ! blank - :
const Glyph& glyph(uint8_t number);
uint8_t glyphNumber(char c);  // 0 for a character the font lacks

// Block 1 presents the intro and its makers (10 lines), block 2 greets and says goodbye
// (26 lines).
std::span<const TextLine> textBlock(int block);

}  // namespace scenes::starfield
