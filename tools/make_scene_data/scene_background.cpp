// The background behind the cube: a sunset sky with a striped sun sinking behind a mountain
// ridge, and a glowing perspective grid on the ground. Each pixel shows four screen pixels
// wide, so the picture is made of horizontal detail: bands, stripes and lines.
#include "procedural.h"
#include "scene_art.h"

#include <cmath>

namespace make_scene_data {

namespace {

constexpr int kHorizon = 130;
constexpr double kSunX = 40, kSunY = 108;
constexpr double kSunRadiusX = 15, kSunRadiusY = 52;  // round on a 4:3 screen

double ridgeHeight(int x) {
    double h = 9 * std::sin(x * 0.11 + 0.4) + 5 * std::sin(x * 0.27 + 2.1) + 6 * (fractalNoise(x / 6.0, 0.5, 61, 3) - 0.5);
    return kHorizon - 14 - h;
}

uint8_t sky(int x, int y) {
    double t = double(y) / kHorizon;
    // Thin cloud streaks low in the sky.
    double streak = fractalNoise(x / 20.0, y / 1.6, 71, 3);
    double v = t * t * 0.85 + 0.15 * t;
    if (y > 60 && streak > 0.62) v += 0.12 * (streak - 0.62) / 0.38;
    // A faint scatter of dim stars high up, one pixel each.
    if (y < 55 && (hash(uint32_t(x), uint32_t(y), 73) & 0x3FF) < 6) return shade(kSkyFirst, kSkyCount, 0.6 - t);
    return shade(kSkyFirst, kSkyCount, v);
}

// The sun's colour at (x, y), or 0 where it does not show.
uint8_t sun(int x, int y) {
    double dx = (x + 0.5 - kSunX) / kSunRadiusX, dy = (y + 0.5 - kSunY) / kSunRadiusY;
    if (dx * dx + dy * dy > 1) return 0;
    // The lower half is cut by gaps that widen towards the horizon.
    double below = y - (kSunY - 24);
    if (below > 0) {
        int band = int(below) % 8;
        int gap = 1 + int(below / 10);
        if (band < gap) return 0;
    }
    double t = (y - (kSunY - kSunRadiusY)) / (2 * kSunRadiusY);
    return shade(kSunFirst, kSunCount, t);
}

uint8_t ridge(int x, int y) {
    double top = ridgeHeight(x);
    if (y < top) return 0;
    if (y < top + 1) return kGlowFirst + 9;  // a rim of light from the sun
    double snow = fractalNoise(x / 3.0, y / 3.0, 67, 2);
    return shade(kGroundFirst, kGroundCount, 0.15 + 0.25 * snow * (kHorizon - y) / 30.0);
}

uint8_t ground(int x, int y) {
    double depth = double(y - kHorizon) / (kBackgroundHeight - kHorizon);  // 0 far .. 1 near
    double v = 0.75 * (1 - depth) * (1 - depth);
    uint8_t base = shade(kGroundFirst, kGroundCount, v);
    // Lines across at quadratic spacing.
    for (int i = 1; i <= 10; ++i) {
        double row = kHorizon + (kBackgroundHeight - kHorizon) * (i * 0.1) * (i * 0.1);
        if (std::abs(y + 0.5 - row) < 0.5) return shade(kGlowFirst, kGlowCount, 0.35 + 0.65 * depth);
    }
    // Lines to the vanishing point above the sun.
    double spread = (y + 0.5 - kHorizon) / (kBackgroundHeight - kHorizon);
    if (spread < 0.12) return base;  // they would crowd into one band at the horizon
    for (int k = -12; k <= 12; ++k) {
        double lx = kSunX + k * 9.0 * spread;
        if (std::abs(x + 0.5 - lx) < 0.5) return shade(kGlowFirst, kGlowCount, 0.25 + 0.75 * depth);
    }
    return base;
}

}  // namespace

void drawBackground(uint8_t* pixels) {
    for (int y = 0; y < kBackgroundHeight; ++y)
        for (int x = 0; x < kBackgroundWidth; ++x) {
            uint8_t c;
            if (y >= kHorizon) c = ground(x, y);
            else if (uint8_t r = ridge(x, y)) c = r;
            else if (uint8_t s = sun(x, y)) c = s;
            else c = sky(x, y);
            pixels[y * kBackgroundWidth + x] = c;
        }
}

}  // namespace make_scene_data
