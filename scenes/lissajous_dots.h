// The Lissajous dots' drawing rules, open to the tests.
#pragma once

#include <cstdint>

namespace scenes::lissajous_dots {

inline constexpr int kDots = 220;

struct Dot {
    int16_t column, row;
    double a, b;
};

// Palette index of dot k: 32 + k / 10 rounded half away from zero (32..54).
uint8_t dotColour(int k);

// Writes a dot at (column, row) through the 16-bit pixel address: rows below the screen
// wrap to its top, shifted 64 columns right; addresses 64000..65535 are not written.
void plotDot(uint8_t* frame, int16_t column, int16_t row, uint8_t colour);

// Moves every dot by n steps and plots it, in index order.
void drawDots(uint8_t* frame, Dot* dots, int n);

}  // namespace scenes::lissajous_dots
