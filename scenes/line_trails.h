// The line trails' drawing steps: the line drawer and the fade that turns the lines into
// trails.
#pragma once

#include <cstdint>

namespace scenes::line_trails {

inline constexpr uint8_t kLineColour = 128;

// Plots every pixel from (x1, y1) to (x2, y2), both ends included, at FrameBuffer byte
// (320 * y + x) modulo 65536; bytes of 64000 and up are not written.
void drawLine(uint8_t* frame, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour);

// One fade step over all 64000 bytes: a pixel darkens by 3 and anything that passes below
// 0 (or was above 128) becomes 0.
void fade(uint8_t* frame);

}  // namespace scenes::line_trails
