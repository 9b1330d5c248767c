// The picture rotozoom: one intro picture shown for about 16.8 seconds through a rotating,
// zooming camera, computed straight into video memory with 16.16 fixed-point coordinates.
#pragma once

#include <cstdint>

namespace scenes {

struct RotozoomMotion {
    static constexpr double kStartZoom = 3.3;
    static constexpr double kStartAngle = 0.039269875;
    static constexpr double kAngleRate = -0.07853975 / 14;  // radians per tick
    static constexpr double kZoomRate = 0.001143;           // per tick
    static constexpr int32_t kPhaseSwitchTicks = 2150;
    static constexpr int32_t kEndTicks = 4310;
};

// The per-frame coefficients: sin(A)·65536·Z and cos(A)·65536·Z, rounded to nearest, ties
// to even.
struct RotozoomCoefficients {
    int32_t s, c;
};
RotozoomCoefficients rotozoomCoefficients(double zoom, double angle);

// Draws one frame (without the key test) from the 64000-byte source picture, with the row
// table of 200 offsets 320·r. Output (i, j) goes to screen byte 60 + 320·i + j; outputs from
// screen byte 64000 on are dropped, and the first 60 screen bytes are never written.
void drawRotozoomFrame(const uint8_t* source, const uint16_t* rowTable, RotozoomCoefficients k);

}  // namespace scenes
