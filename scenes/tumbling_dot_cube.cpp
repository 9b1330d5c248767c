// A cube of 1000 dots tumbling about three axes while it jumps towards the viewer, shaded by
// depth on a grey ramp; later it ripples, then slides up out of the screen.
#include "scenes/tumbling_dot_cube.h"

#include "display/display_access.h"
#include "display/tick_timer.h"
#include "scenes/heap_block.h"
#include "scenes/scenes.h"

#include <cmath>
#include <cstring>

namespace scenes {

namespace dot_cube {

namespace {

// Cosine and sine of 1.5 degrees, as these seven-digit decimals.
constexpr double kCos = 0.9996573, kSin = 0.0261769;
constexpr int16_t kDepthJump = 110, kRiseRows = 8, kLastCentreRow = -70;

int16_t rounded(double x) { return int16_t(std::round(x)); }

}  // namespace

void fillWobbleTable(int16_t* wobble) {
    for (int i = 0; i < kWobbleEntries; ++i) wobble[i] = rounded(7 * std::sin(0.1 * i));
}

void buildGrid(Point* points) {
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j)
            for (int k = 0; k < 10; ++k)
                points[100 * i + 10 * j + k] = Point{17.0 * i - 60, 17.0 * j - 60, 17.0 * k - 60};
}

void setRamp(int redShift, int greenShift, int blueShift) {
    for (int i = 1; i <= 255; ++i)
        display::setPaletteEntry(uint8_t(256 - i), uint8_t(i >> redShift), uint8_t(i >> greenShift), uint8_t(i >> blueShift));
}

void approachAndRise(Motion& m, int32_t sceneTicks) {
    for (int k = 0; k < kJumps; ++k) {
        if (sceneTicks > 30 * (k + 1) && m.approachStep == k) {
            m.depthOffset = int16_t(m.depthOffset + kDepthJump);
            ++m.approachStep;
        }
    }
    if (sceneTicks > kRiseTicks && m.approachStep == kJumps) m.centreRow = int16_t(m.centreRow - kRiseRows);
}

int rotationSteps(int16_t frameTicks) { return frameTicks / 2 + 1; }

void rotate(Point* points, int steps) {
    for (int step = 0; step < steps; ++step) {
        for (int n = 0; n < kPoints; ++n) {
            Point& p = points[n];
            double y1 = p.y * kCos - p.z * kSin, z1 = p.y * kSin + p.z * kCos;
            double x1 = p.x * kCos - y1 * kSin, y2 = p.x * kSin + y1 * kCos;
            double x2 = x1 * kCos + z1 * kSin, z2 = z1 * kCos - x1 * kSin;
            p = Point{x2, y2, z2};
        }
    }
}

void project(const Point* points, ScreenPoint* screen, const Motion& m, const int16_t* wobble, bool ripple) {
    for (int n = 0; n < kPoints; ++n) {
        const Point& p = points[n];
        double d = p.z - m.depthOffset;
        ScreenPoint& s = screen[n];
        s.column = rounded(kCentreColumn + 256 * p.x / d);
        s.row = rounded(m.centreRow + 256 * p.y / d);
        if (ripple && s.column >= 0 && s.column <= 319) s.row = int16_t(s.row + wobble[s.column]);
        s.colour = int16_t(rounded(p.z) + 128);
    }
}

void plot(uint8_t* frame, const ScreenPoint* screen) {
    std::memset(frame, 0, display::kFrameBufferSize);
    for (int n = 0; n < kPoints; ++n) {
        const ScreenPoint& s = screen[n];
        if (s.column < 0 || s.column > 319 || s.row < 0 || s.row > 199) continue;
        // The byte just before the pixel: a point in column 0 lands at the end of the row
        // above. Kept so; the cube never comes near the left edge.
        int32_t p = 320 * s.row + s.column - 1;
        if (p < 0) continue;
        if (frame[p] == 0) frame[p] = uint8_t(s.colour);
    }
}

}  // namespace dot_cube

void tumblingDotCube() {
    using namespace display;
    using namespace dot_cube;
    TickCounter& ticks = tickCounter();

    tickTimer().start(1);
    auto frame = HeapArray<uint8_t>::allocate(kFrameBufferSize);
    auto wobble = HeapArray<int16_t>::allocate(kWobbleEntries);
    auto points = HeapArray<Point>::allocate(kPoints);
    auto screen = HeapArray<ScreenPoint>::allocate(kPoints);
    Motion motion;
    fillWobbleTable(wobble.data);
    buildGrid(points.data);
    setRamp(2, 2, 2);
    std::memset(frame.data, 0, kFrameBufferSize);

    do {
        int16_t n = int16_t(ticks.frameTicks.load());
        approachAndRise(motion, ticks.sceneTicks.load());
        rotate(points.data, rotationSteps(n));
        ticks.frameTicks.store(0);
        project(points.data, screen.data, motion, wobble.data, ticks.sceneTicks.load() > kRippleTicks);
        plot(frame.data, screen.data);
        presentFrameBuffer(frame.data);
        endProgramOnKey();
    } while (motion.centreRow >= kLastCentreRow);

    frame.free();
    wobble.free();
    points.free();
    screen.free();
    tickTimer().stop();
}

}  // namespace scenes
