// The Julia fractal's image and its per-frame colour cycle, in 80-bit extended precision.
#pragma once

#include <cstdint>

namespace scenes::julia_fractal {

// (1 + 1 / |lambda|)^2 for lambda = 1.2 - 0.8i: beyond it an orbit of z -> lambda z (1 - z)
// never comes back.
long double escapeBound();

// Iterations of the map from z0 = x + y i until it escapes the bound, 1..255.
uint8_t escapeCount(long double x, long double y, long double bound);

// Fills the FrameBuffer with the counts of the 320 x 200 grid, one row down and one column
// to the left of the screen position (bytes 0..320 are not written).
void computeImage(uint8_t* frame, long double bound);

// Adds 1 to every byte; 255 goes on to 1, so no pixel ever becomes 0.
void cycleColours(uint8_t* frame);

// Waits until the frame has lasted at least two ticks (the per-frame count is the scene
// tick count), so that the curtain rises at least one row per frame however fast frames
// are presented.
void paceFrame();

}  // namespace scenes::julia_fractal
