// Small deterministic helpers for the procedural pictures: an integer hash, smooth value
// noise with octaves, and the mapping of a 0..1 value onto a colour range.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace make_scene_data {

inline uint32_t hash(uint32_t x, uint32_t y, uint32_t seed) {
    uint32_t h = x * 0x8DA6B343u ^ y * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    h ^= h >> 15;
    return h;
}

// 0..1 from the lattice point.
inline double lattice(int x, int y, uint32_t seed) { return (hash(uint32_t(x), uint32_t(y), seed) & 0xFFFF) / 65535.0; }

// Value noise, 0..1, smooth between lattice points; `period` > 0 makes it tile.
inline double noise(double x, double y, uint32_t seed, int period = 0) {
    int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    double fx = x - x0, fy = y - y0;
    auto wrap = [period](int v) { return period > 0 ? ((v % period) + period) % period : v; };
    auto at = [&](int dx, int dy) { return lattice(wrap(x0 + dx), wrap(y0 + dy), seed); };
    double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    double top = at(0, 0) + (at(1, 0) - at(0, 0)) * sx;
    double bottom = at(0, 1) + (at(1, 1) - at(0, 1)) * sx;
    return top + (bottom - top) * sy;
}

// Octaves of noise, 0..1.
inline double fractalNoise(double x, double y, uint32_t seed, int octaves, int period = 0) {
    double sum = 0, weight = 1, total = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += noise(x, y, seed + uint32_t(o), period) * weight;
        total += weight;
        weight *= 0.5;
        x *= 2;
        y *= 2;
        if (period > 0) period *= 2;
    }
    return sum / total;
}

inline uint8_t shade(uint8_t first, uint8_t count, double v) {
    v = std::clamp(v, 0.0, 1.0);
    return uint8_t(first + std::lround(v * (count - 1)));
}

}  // namespace make_scene_data
