// Drawing tools shared by the three pictures: colour ramps, ordered dithering into a ramp,
// and hashed value noise. Integer hashing keeps every picture the same on every run.
#pragma once

#include "picture_art.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>

namespace picture_art {

struct Colour {
    double r, g, b;  // 0..255
};

struct ColourStop {
    double at;  // 0..1 along the ramp
    Colour colour;
};

// Fills palette entries first..first+count-1 with a gradient through the stops.
inline void paintRamp(Picture& p, int first, int count, std::initializer_list<ColourStop> stops) {
    for (int i = 0; i < count; ++i) {
        double t = count > 1 ? double(i) / (count - 1) : 0.0;
        const ColourStop* hi = stops.begin();
        while (hi + 1 != stops.end() && hi->at < t) ++hi;
        const ColourStop* lo = (hi == stops.begin() || hi->at < t) ? hi : hi - 1;
        double f = hi->at > lo->at ? (t - lo->at) / (hi->at - lo->at) : 0.0;
        Colour c{lo->colour.r + (hi->colour.r - lo->colour.r) * f, lo->colour.g + (hi->colour.g - lo->colour.g) * f,
                 lo->colour.b + (hi->colour.b - lo->colour.b) * f};
        uint8_t* e = &p.palette[size_t(first + i) * 3];
        e[0] = uint8_t(std::clamp(std::lround(c.r), 0L, 255L));
        e[1] = uint8_t(std::clamp(std::lround(c.g), 0L, 255L));
        e[2] = uint8_t(std::clamp(std::lround(c.b), 0L, 255L));
    }
}

// A ramp entry for t in 0..1, with a 4x4 ordered dither between neighbouring entries.
inline uint8_t rampIndex(int first, int count, double t, int x, int y) {
    static constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    double position = std::clamp(t, 0.0, 1.0) * (count - 1);
    double threshold = (kBayer[y & 3][x & 3] + 0.5) / 16.0;
    int i = int(position);
    if (position - i > threshold) ++i;
    return uint8_t(first + std::min(i, count - 1));
}

inline uint32_t hash(int32_t x, int32_t y, uint32_t seed) {
    uint32_t h = uint32_t(x) * 0x8DA6B343u ^ uint32_t(y) * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    h ^= h >> 15;
    return h;
}

inline double hash01(int32_t x, int32_t y, uint32_t seed) { return (hash(x, y, seed) & 0xFFFFFF) / double(0xFFFFFF); }

inline double smooth(double t) { return t * t * (3 - 2 * t); }

// Value noise in 0..1 on a unit lattice.
inline double valueNoise(double x, double y, uint32_t seed) {
    double fx = std::floor(x), fy = std::floor(y);
    int32_t ix = int32_t(fx), iy = int32_t(fy);
    double tx = smooth(x - fx), ty = smooth(y - fy);
    double a = hash01(ix, iy, seed), b = hash01(ix + 1, iy, seed);
    double c = hash01(ix, iy + 1, seed), d = hash01(ix + 1, iy + 1, seed);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

// Fractal sum of octaves, 0..1.
inline double fbm(double x, double y, int octaves, uint32_t seed) {
    double sum = 0, amplitude = 0.5, total = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += valueNoise(x, y, seed + uint32_t(o) * 101) * amplitude;
        total += amplitude;
        x *= 2.03;
        y *= 2.03;
        amplitude *= 0.5;
    }
    return sum / total;
}

inline void setPixel(Picture& p, int x, int y, uint8_t index) {
    if (x >= 0 && x < kWidth && y >= 0 && y < kHeight) p.pixels[size_t(y) * kWidth + x] = index;
}

// Distance from point (px, py) to the segment (ax, ay)-(bx, by).
inline double segmentDistance(double px, double py, double ax, double ay, double bx, double by) {
    double dx = bx - ax, dy = by - ay;
    double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / len2, 0.0, 1.0) : 0.0;
    double ex = px - (ax + t * dx), ey = py - (ay + t * dy);
    return std::sqrt(ex * ex + ey * ey);
}

}  // namespace picture_art
