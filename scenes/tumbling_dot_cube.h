// The tumbling dot cube's state and per-frame steps, open to the tests and benchmarks.
#pragma once

#include <cstdint>

namespace scenes::dot_cube {

inline constexpr int kPoints = 1000, kWobbleEntries = 320, kJumps = 14;
inline constexpr int16_t kCentreColumn = 160;
inline constexpr int32_t kRippleTicks = 1300, kRiseTicks = 2000;

struct Point {
    double x, y, z;
};

struct ScreenPoint {
    int16_t column, row, colour;
};

struct Motion {
    int16_t centreRow = 95;
    int16_t depthOffset = -2000;
    uint8_t approachStep = 0;
};

// round(7 sin(0.1 i)) for i = 0..319.
void fillWobbleTable(int16_t* wobble);
// Point 100 i + 10 j + k at (17 i - 60, 17 j - 60, 17 k - 60).
void buildGrid(Point* points);
// Entry 256 - i gets (i >> red, i >> green, i >> blue) for i = 1..255.
void setRamp(int redShift, int greenShift, int blueShift);

// The jumps towards the viewer due at this scene tick count (several in one late frame),
// then the rise once every jump is taken.
void approachAndRise(Motion& motion, int32_t sceneTicks);
// One rotation step per two frame ticks, plus one.
int rotationSteps(int16_t frameTicks);
void rotate(Point* points, int steps);
void project(const Point* points, ScreenPoint* screen, const Motion& motion, const int16_t* wobble, bool ripple);
// Clears the frame and plots every point on the byte before its pixel, where still free.
void plot(uint8_t* frame, const ScreenPoint* screen);

}  // namespace scenes::dot_cube
