// A chain of 220 dots along a Lissajous path centred on the bottom edge of the screen; the
// lower half of the path comes back at the top through the 16-bit pixel address.
#include "scenes/lissajous_dots.h"

#include "display/display_access.h"
#include "display/tick_timer.h"
#include "scenes/heap_block.h"
#include "scenes/scenes.h"

#include <cmath>
#include <cstring>

namespace scenes {

namespace lissajous_dots {

namespace {

constexpr int32_t kStretchTicks = 900;

void loadSet(HeapArray<Dot>& dots, double ra, double rb) {
    for (int k = 0; k < kDots; ++k) {
        dots[k].a = k * ra;
        dots[k].b = k * rb;
    }
}

}  // namespace

uint8_t dotColour(int k) { return uint8_t(32 + std::round(k / 10.0)); }

void plotDot(uint8_t* frame, int16_t column, int16_t row, uint8_t colour) {
    uint16_t address = uint16_t(320 * row + column);
    if (address < display::kFrameBufferSize) frame[address] = colour;
}

void drawDots(uint8_t* frame, Dot* dots, int n) {
    for (int k = 0; k < kDots; ++k) {
        Dot& d = dots[k];
        d.a += n * 0.092;
        d.b += n * 0.12;
        d.column = int16_t(std::round(std::cos(d.a) * 90 + 150));
        d.row = int16_t(std::round(std::sin(d.b) * 80 + 200));
        plotDot(frame, d.column, d.row, dotColour(k));
    }
}

}  // namespace lissajous_dots

void lissajousDots() {
    using namespace display;
    using namespace lissajous_dots;
    TickCounter& ticks = tickCounter();

    auto frame = HeapArray<uint8_t>::allocate(kFrameBufferSize);
    auto dots = HeapArray<Dot>::allocate(kDots);
    loadSet(dots, 0.11, 0.09);
    tickTimer().start(1);
    ticks.sceneTicks.store(0);
    int phase = 0;

    for (;;) {
        std::memset(frame.data, 0, kFrameBufferSize);
        if (ticks.sceneTicks.load() > kStretchTicks && phase == 0) {
            loadSet(dots, 0.13, 0.11);
            tickTimer().start(1);
            phase = 1;
        }
        int n = ticks.frameTicks.load() / 2;
        if (n < 1) n = 1;
        drawDots(frame.data, dots.data, n);
        ticks.frameTicks.store(0);
        presentFrameBuffer(frame.data);
        endProgramOnKey();
        if (ticks.sceneTicks.load() > kStretchTicks && phase == 1) break;
    }

    frame.free();
    dots.free();
    tickTimer().stop();
}

}  // namespace scenes
