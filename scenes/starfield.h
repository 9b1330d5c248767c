// The starfield's stars and scrolling text, drawn into a FrameBuffer.
#pragma once

#include "scenes/starfield_text.h"

#include <cstdint>
#include <span>

namespace scenes::starfield {

inline constexpr int kStars = 600;
inline constexpr uint8_t kTextColour = 80;

struct Star {
    int16_t x, y, z;
};

struct TextState {
    int block = 1;
    int16_t lineCount = 10;
    int16_t topRow = 200;  // just below the screen
};

// A third of the frame's ticks, at least 1.
uint8_t scrollSpeed(int32_t frameTicks);

// Moves the current block up, or once it has left the top brings in block 2 from below.
void scrollText(TextState& text, uint8_t speed);

// Glyph pixels go to rows 1..199 only; there is no clipping in x.
void drawGlyph(uint8_t* frame, const Glyph& g, int16_t column, int16_t row);
void drawTextBlock(uint8_t* frame, std::span<const TextLine> block, int16_t column, int16_t row);

// Plots every star in grey (colours 16..31, nearer is brighter) and moves it n ticks
// closer; a star that arrives is reborn far away at a random place.
void drawAndMoveStars(uint8_t* frame, std::span<Star> stars, uint8_t brightness, int32_t n);

}  // namespace scenes::starfield
