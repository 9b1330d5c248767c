#include "platform/capture/picture/text_renderer.h"

#include "platform/machine/code_page_437.h"

#include <algorithm>
#include <cassert>

namespace platform {

namespace {

constexpr int kCursorFirstLine = 13, kCursorLastLine = 14;

// The colours the BIOS mode set loads for text: the 6-bit DAC values 0, 0x15, 0x2A and 0x3F,
// with colour 6 brown rather than dark yellow.
constexpr std::array<uint32_t, 16> kTextColours{0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                                0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                                0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

}  // namespace

TextRenderer::TextRenderer(const PsfFont& font) {
    assert(font.width() == 8);
    int rows = std::min(font.height(), kCellHeight);
    for (int c = 0; c < 256; ++c) {
        int glyph = font.glyphFor(cp437ToUnicode(uint8_t(c)));
        if (glyph < 0) glyph = font.glyphFor(U'?');
        if (glyph < 0 || c == 0 || c == ' ') continue;
        for (int r = 0; r < rows; ++r) {
            uint16_t bits = uint16_t(font.glyphRow(glyph, r)[0]) << 1;
            // The line-drawing characters join up across the gap between cells.
            if (c >= 0xC0 && c <= 0xDF && (bits & 2)) bits |= 1;
            glyphs_[size_t(c)][size_t(r)] = bits;
        }
    }
}

const std::array<uint8_t, 768>& TextRenderer::palette() {
    static const std::array<uint8_t, 768> table = [] {
        std::array<uint8_t, 768> t{};
        for (size_t i = 0; i < kTextColours.size(); ++i) {
            t[i * 3] = uint8_t(kTextColours[i] >> 16);
            t[i * 3 + 1] = uint8_t(kTextColours[i] >> 8);
            t[i * 3 + 2] = uint8_t(kTextColours[i]);
        }
        return t;
    }();
    return table;
}

void TextRenderer::render(const TextScreen& screen, uint64_t refresh, uint8_t* pixels) const {
    const bool blinkShown = (refresh / kBlinkHalfPeriod) % 2 == 0;
    const bool cursorShown = (refresh / kCursorHalfPeriod) % 2 == 0;
    for (int row = 0; row < TextScreen::kRows; ++row) {
        for (int column = 0; column < TextScreen::kColumns; ++column) {
            uint8_t c = uint8_t(screen.charAt(row, column));
            uint8_t attribute = screen.attributeAt(row, column);
            uint8_t foreground = attribute & 0x0F, background = (attribute >> 4) & 0x07;
            const bool hidden = (attribute & 0x80) && !blinkShown;
            const bool cursorHere = cursorShown && row == screen.cursorRow() && column == screen.cursorColumn();
            const auto& glyph = glyphs_[c];
            for (int line = 0; line < kCellHeight; ++line) {
                uint16_t bits = hidden ? 0 : glyph[size_t(line)];
                if (cursorHere && line >= kCursorFirstLine && line <= kCursorLastLine) bits = 0x1FF;
                uint8_t* out = pixels + size_t(row * kCellHeight + line) * kWidth + size_t(column * kCellWidth);
                for (int x = 0; x < kCellWidth; ++x) out[x] = (bits >> (8 - x)) & 1 ? foreground : background;
            }
        }
    }
}

}  // namespace platform
