// The 80x25 text screen as a VGA shows it in the text mode (video_mode::kText): cells of
// 9x16 pixels (720x400, seen at 4:3), the 16 text colours, the ninth column copied from the eighth for the line-drawing
// characters 0xC0..0xDF, the blinking cursor on scan lines 13 and 14 of its cell, and
// characters whose attribute has bit 7 set blinking (bit 7 is blink, not background
// intensity, as after the BIOS mode set).
//
// Not modelled: fonts other than 8 pixels wide, a cursor shape or position other than the
// BIOS teletype's, the attribute controller's palette registers.
#pragma once

#include "platform/capture/picture/psf_font.h"
#include "platform/services/text_screen.h"

#include <array>
#include <cstdint>

namespace platform {

class TextRenderer {
public:
    static constexpr int kCellWidth = 9, kCellHeight = 16;
    static constexpr int kWidth = TextScreen::kColumns * kCellWidth;  // 720
    static constexpr int kHeight = TextScreen::kRows * kCellHeight;   // 400
    // The cursor shows for 8 refreshes and hides for 8; blinking characters take 16 each.
    static constexpr uint64_t kCursorHalfPeriod = 8, kBlinkHalfPeriod = 16;

    // The font must be 8 pixels wide and at most 16 high (shorter glyphs sit at the top).
    explicit TextRenderer(const PsfFont& font);

    // The screen at display refresh `refresh` (which sets the blink phases) as kWidth x kHeight
    // colour numbers 0..15, row by row.
    void render(const TextScreen& screen, uint64_t refresh, uint8_t* pixels) const;

    // The 16 text colours as 8-bit RGB, padded with black to 256 entries.
    static const std::array<uint8_t, 768>& palette();

private:
    std::array<std::array<uint16_t, kCellHeight>, 256> glyphs_{};  // 9-pixel rows per character byte
};

}  // namespace platform
