// The landscape: a sun setting between hazy mountain ranges over a lake that mirrors the sky,
// with pine-covered hills on both shores.
#include "art_tools.h"

namespace picture_art {

namespace {

constexpr int kSky = 1, kSkyCount = 79;
constexpr int kSun = 80, kSunCount = 16;
constexpr int kFar = 96, kMid = 128, kNear = 160, kWater = 192, kLayerCount = 32;
constexpr int kTrees = 224, kTreeCount = 16;
constexpr int kStars = 240, kStarCount = 16;

constexpr double kShore = 140;               // the lake's far shore line
constexpr double kSunX = 206, kSunY = 96, kSunRadius = 18;

// Sharp peaks: noise folded about its middle.
double ridged(double x, double y, uint32_t seed) {
    double sum = 0, amplitude = 0.6;
    for (int o = 0; o < 4; ++o) {
        sum += (1.0 - std::abs(2 * valueNoise(x, y, seed + uint32_t(o)) - 1)) * amplitude;
        x *= 2.1;
        amplitude *= 0.45;
    }
    return sum;
}
double farRidge(double x) { return 128 - 46 * ridged(x / 58.0, 3.7, 11); }
double midRidge(double x) { return 136 - 26 * ridged(x / 40.0 + 7, 8.1, 23); }
// The near hills rise at both sides and dip under the water in the middle.
double nearRidge(double x) {
    double left = 118 + 0.012 * x * x, right = 124 + 0.010 * (319 - x) * (319 - x);
    return std::min(left, right) + 6 * fbm(x / 20.0, 1.3, 3, 31);
}

// Sky brightness 0..1: dark at the top, glowing towards the horizon and around the sun.
double skyLight(double x, double y) {
    double h = std::clamp(y / kShore, 0.0, 1.0);
    double d = std::hypot(x - kSunX, (y - kSunY) * 1.4);
    double glow = 0.45 * std::exp(-d / 50.0) + 0.2 * std::exp(-d / 12.0);
    double cloud = fbm(x / 70.0, y / 6.0, 5, 41);
    double streak = std::clamp((cloud - 0.52) * 4.0, 0.0, 1.0) * (0.15 + 0.5 * h);
    return std::clamp(0.05 + 0.85 * h * h + glow + streak, 0.0, 1.0);
}

bool inSun(double x, double y) { return std::hypot(x - kSunX, y - kSunY) < kSunRadius; }

bool treeAt(double x, double y, double ridge) {
    // Pines every few pixels along the hill tops, their heights hashed.
    int slot = int(std::floor(x / 5.0));
    for (int k = slot - 2; k <= slot + 2; ++k) {
        double cx = k * 5.0 + 2.5 + (hash01(k, 0, 51) - 0.5) * 3;
        double height = 8 + 14 * hash01(k, 1, 51);
        double base = nearRidge(cx) + 3;
        double spread = (1.0 - (base - y) / height) * 4.0;  // half width at this height
        if (y < base && y > base - height && std::abs(x - cx) < spread && ridge < kShore + 30) return true;
    }
    return false;
}

void paintPalette(Picture& p) {
    paintRamp(p, kSky, kSkyCount,
              {{0, {6, 8, 36}}, {0.3, {40, 24, 90}}, {0.55, {140, 50, 120}}, {0.78, {240, 110, 80}}, {1, {255, 220, 130}}});
    paintRamp(p, kSun, kSunCount, {{0, {255, 180, 90}}, {1, {255, 255, 220}}});
    paintRamp(p, kFar, kLayerCount, {{0, {60, 36, 96}}, {0.6, {150, 90, 150}}, {1, {250, 170, 160}}});
    paintRamp(p, kMid, kLayerCount, {{0, {26, 16, 50}}, {0.6, {80, 44, 96}}, {1, {220, 120, 110}}});
    paintRamp(p, kNear, kLayerCount, {{0, {4, 8, 12}}, {0.7, {20, 36, 40}}, {1, {90, 70, 60}}});
    paintRamp(p, kWater, kLayerCount,
              {{0, {4, 6, 26}}, {0.35, {40, 26, 80}}, {0.65, {150, 60, 100}}, {0.85, {240, 140, 80}}, {1, {255, 240, 190}}});
    paintRamp(p, kTrees, kTreeCount, {{0, {0, 2, 4}}, {1, {16, 26, 26}}});
    paintRamp(p, kStars, kStarCount, {{0, {90, 90, 140}}, {1, {255, 255, 255}}});
}

// The land and sky above the shore line; also what the lake mirrors.
uint8_t scenery(int x, int y, double& brightness) {
    double far = farRidge(x), mid = midRidge(x);
    if (y >= mid) {
        double rim = std::exp(-(y - mid) / 2.5) * (0.35 + 0.6 * std::exp(-std::abs(x - kSunX) / 60.0));
        double t = 0.3 + rim + 0.15 * (fbm(x / 9.0, y / 5.0, 3, 61) - 0.5) - 0.15 * (y - mid) / 30.0;
        brightness = 0.12;
        return rampIndex(kMid, kLayerCount, t, x, y);
    }
    if (y >= far) {
        double rim = std::exp(-(y - far) / 3.0) * (0.3 + 0.7 * std::exp(-std::abs(x - kSunX) / 70.0));
        double haze = 0.25 * (y - far) / std::max(1.0, kShore - far);
        double t = 0.35 + rim + haze + 0.12 * (fbm(x / 12.0, y / 6.0, 3, 71) - 0.5);
        brightness = 0.25;
        return rampIndex(kFar, kLayerCount, t, x, y);
    }
    if (inSun(x, y)) {
        brightness = 1.0;
        return rampIndex(kSun, kSunCount, 1.0 - (y - (kSunY - kSunRadius)) / (2 * kSunRadius) * 0.8, x, y);
    }
    double light = skyLight(x, y);
    brightness = light;
    uint32_t star = hash(x, y, 5);
    if (light < 0.2 && (star & 0xFF) == 0) return uint8_t(kStars + (star >> 10) % kStarCount);
    return rampIndex(kSky, kSkyCount, light, x, y);
}

uint8_t water(int x, int y) {
    double depth = y - kShore;
    double ripple = (fbm(x / 40.0, y / 1.6, 3, 81) - 0.5) * (2 + depth * 0.25);
    int mx = std::clamp(int(std::lround(x + ripple)), 0, kWidth - 1);
    int my = std::clamp(int(std::lround(kShore - depth * 1.6 - 1)), 0, int(kShore) - 1);
    double brightness = 0;
    scenery(mx, my, brightness);
    double glitterWidth = 6 + depth * 0.9;
    double glitter = std::exp(-std::abs(x - kSunX) / glitterWidth) * std::clamp((fbm(x / 6.0, y / 1.2, 2, 91) - 0.45) * 3, 0.0, 1.0);
    double t = brightness * 0.8 * (1.0 - depth / 140.0) + glitter * 0.9;
    return rampIndex(kWater, kLayerCount, t, x, y);
}

}  // namespace

Picture landscapePicture() {
    Picture p;
    paintPalette(p);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            double ridge = nearRidge(x);
            uint8_t out;
            if (treeAt(x, y, ridge)) {
                out = rampIndex(kTrees, kTreeCount, 0.3 * std::exp(-std::abs(x - kSunX) / 80.0) + 0.1, x, y);
            } else if (y >= ridge) {
                double t = 0.15 + 0.25 * std::exp(-(y - ridge) / 4.0) + 0.1 * (fbm(x / 7.0, y / 7.0, 3, 101) - 0.5);
                out = rampIndex(kNear, kLayerCount, t - (y - ridge) / 120.0, x, y);
            } else if (y >= kShore) {
                out = water(x, y);
            } else {
                double brightness;
                out = scenery(x, y, brightness);
            }
            setPixel(p, x, y, out);
        }
    }
    return p;
}

}  // namespace picture_art
