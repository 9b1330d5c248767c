// The blurred swirls' and square burst's drawing rules, open to the tests and benchmarks.
#pragma once

#include <cstdint>

namespace scenes::blurred_swirls {

inline constexpr int kParticles = 100, kSquares = 55;
inline constexpr int16_t kMaxRadius = 57;
inline constexpr uint32_t kBurstBlockSize = 64001;  // the FrameBuffer and the byte its blur writes
inline constexpr int32_t kSubSceneTicks = 3000;

struct Particle {
    int16_t r, k;  // radius 0..57 and its direction, +1 or -1
    double b, a;   // angles
};

struct BurstSquare {
    int16_t row, column;
    double a, b;
};

// Blue ramp in entries 0..127, brown to orange in 128..255.
void setSwirlPalette();

// One frame's particles: each draws a random-coloured point and an orange one and moves on.
// The second swirl has other rates and turns A by K instead of stepping the radius twice.
void drawParticles(uint8_t* frame, Particle* particles, bool second);

// A particle point at (X + 160, Y + 100) through the 16-bit address; a point off the screen
// blackens the byte its address falls on instead.
void plotParticlePoint(uint8_t* frame, int16_t x, int16_t y, uint8_t colour);

// Four-neighbour blurs in place. Bytes outside the buffer read as 0.
void blurRowsUpwards(uint8_t* frame);    // rows 199 up to 0 (first swirl)
void blurRowsDownwards(uint8_t* frame);  // rows 0 down to 199 (second swirl)
void blurBurst(uint8_t* block);          // rows 0..199, columns 0..320, in the 64001-byte block

// A square outline from (column, row) to (column + size, row + size): top, right, bottom and
// left edge, each pixel at the 16-bit address and only inside the 64001-byte block.
void drawBurstOutline(uint8_t* block, int16_t row, int16_t column, int size, uint8_t colour);

// One frame's squares of the burst: moved by steps, radii drawn from the shared generator,
// outlines through the 16-bit address into the 64001-byte block.
void drawBurstSquares(uint8_t* block, BurstSquare* squares, int steps);

}  // namespace scenes::blurred_swirls
