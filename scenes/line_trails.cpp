// A wire figure of six lines between the screen centre and three swinging points, drawn
// into a FrameBuffer that is faded instead of cleared, so the lines leave blue trails.
#include "scenes/line_trails.h"

#include "display/display_access.h"
#include "display/random_generator.h"
#include "display/tick_timer.h"
#include "scenes/heap_block.h"
#include "scenes/scenes.h"

#include <cmath>
#include <cstdlib>
#include <numbers>

namespace scenes {

namespace line_trails {

namespace {

constexpr int32_t kSceneTicks = 2000;
constexpr int16_t kCentreColumn = 160, kCentreRow = 100;
constexpr int16_t kBarLength = 50;

void plot(uint8_t* frame, int16_t x, int16_t y, uint8_t colour) {
    uint16_t address = uint16_t(320 * y + x);
    if (address < display::kFrameBufferSize) frame[address] = colour;
}

// A blue ramp for the trails (entries 2..125) and, above it, the line colour 128. The blue
// of the upper half is written as 127 - i / 2; the colour table keeps its low six bits.
void setTrailPalette() {
    for (int i = 0; i < 128; ++i) display::setPaletteEntry(uint8_t(i), 0, 0, uint8_t(i / 2));
    for (int i = 0; i < 128; ++i)
        display::setPaletteEntry(uint8_t(128 + i), uint8_t(i / 2), uint8_t(i / 4), uint8_t(127 - i / 2));
}

// One coordinate of a swinging point: the swing radius jitters by a fresh 0..3 each time.
int16_t swing(double phase, int16_t centre) {
    int radius = 90 + display::randomBelow(4);
    return int16_t(std::round(phase * radius + centre));
}

void drawFigure(uint8_t* frame, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    const int16_t xBar = int16_t(x1 + kBarLength);
    drawLine(frame, kCentreColumn, kCentreRow, x1, y1, kLineColour);
    drawLine(frame, kCentreColumn, kCentreRow, xBar, y1, kLineColour);
    drawLine(frame, kCentreColumn, kCentreRow, x2, y2, kLineColour);
    drawLine(frame, x1, y1, xBar, y1, kLineColour);
    drawLine(frame, x1, y1, x2, y2, kLineColour);
    drawLine(frame, xBar, y1, x2, y2, kLineColour);
}

}  // namespace

void drawLine(uint8_t* frame, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour) {
    const int16_t dx = int16_t(std::abs(x2 - x1)), dy = int16_t(std::abs(y2 - y1));
    // Half the run rounded away from zero: an odd dx starts at -(dx + 1) / 2.
    int16_t e = int16_t(-((dx + 1) / 2));
    const int16_t sx = x2 > x1 ? 1 : -1, sy = y2 > y1 ? 1 : -1;
    int16_t x = x1, y = y1;
    plot(frame, x, y, colour);
    while (x != x2 || y != y2) {
        if (e < 0) {
            x = int16_t(x + sx);
            e = int16_t(e + dy);
        }
        if (e >= 0 && y != y2) {
            y = int16_t(y + sy);
            e = int16_t(e - dx);
        }
        plot(frame, x, y, colour);
    }
}

void fade(uint8_t* frame) {
    for (uint32_t p = 0; p < display::kFrameBufferSize; ++p) {
        uint8_t v = frame[p];
        if (v != 0) v = uint8_t(v - 3);
        // 1 and 2 wrap to 254 and 255 here and are cleared with the rest above 128.
        if (v > 128) v = 0;
        frame[p] = v;
    }
}

}  // namespace line_trails

void lineTrails() {
    using namespace display;
    using namespace line_trails;
    TickCounter& ticks = tickCounter();

    auto frame = HeapArray<uint8_t>::allocate(kFrameBufferSize);  // cleared
    tickTimer().start(1);
    setTrailPalette();

    double theta1 = 0, theta2 = 0;
    do {
        const double step = ticks.frameTicks.load() / 5.0;
        theta1 += step * 0.09;
        const int16_t x1 = swing(std::sin(theta1), kCentreColumn);
        const int16_t x2 = swing(std::cos(theta1 + std::numbers::pi), kCentreColumn);
        theta2 += step * 0.04;
        const int16_t y1 = swing(std::sin(theta2), kCentreRow);
        const int16_t y2 = swing(std::cos(theta2 + std::numbers::pi), kCentreRow);
        ticks.frameTicks.store(0);
        drawFigure(frame.data, x1, y1, x2, y2);
        fade(frame.data);
        presentFrameBuffer(frame.data);
        endProgramOnKey();
    } while (ticks.sceneTicks.load() <= kSceneTicks);

    tickTimer().stop();
    setVideoMode(kGraphicsMode);
    frame.free();
}

}  // namespace scenes
