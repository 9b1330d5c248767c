#include "scene_art.h"

#include <cmath>
#include <initializer_list>

namespace make_scene_data {

namespace {

struct Stop {
    double at;
    int r, g, b;
};

// A piecewise-linear ramp through the stops over `count` entries from `first`.
void ramp(std::array<uint8_t, 768>& p, int first, int count, std::initializer_list<Stop> stops) {
    for (int i = 0; i < count; ++i) {
        double t = count > 1 ? double(i) / (count - 1) : 0.0;
        const Stop* lo = stops.begin();
        const Stop* hi = lo;
        for (const Stop* s = stops.begin(); s != stops.end(); ++s) {
            if (s->at <= t) lo = s;
            if (s->at >= t) {
                hi = s;
                break;
            }
        }
        double f = hi->at > lo->at ? (t - lo->at) / (hi->at - lo->at) : 0.0;
        int e = (first + i) * 3;
        p[e] = uint8_t(std::lround(lo->r + (hi->r - lo->r) * f));
        p[e + 1] = uint8_t(std::lround(lo->g + (hi->g - lo->g) * f));
        p[e + 2] = uint8_t(std::lround(lo->b + (hi->b - lo->b) * f));
    }
}

void entry(std::array<uint8_t, 768>& p, int index, int r, int g, int b) {
    p[index * 3] = uint8_t(r);
    p[index * 3 + 1] = uint8_t(g);
    p[index * 3 + 2] = uint8_t(b);
}

}  // namespace

std::array<uint8_t, 768> scenePalette() {
    std::array<uint8_t, 768> p{};
    entry(p, kPlainFace, 8, 38, 42);  // teal, between the warm and the cool faces
    entry(p, kWhite, 63, 63, 63);
    entry(p, kNeonCyan, 16, 60, 63);
    entry(p, kNeonMagenta, 63, 16, 56);
    ramp(p, kSkyFirst, kSkyCount, {{0, 1, 0, 8}, {0.35, 12, 2, 26}, {0.7, 40, 8, 42}, {0.9, 58, 22, 36}, {1, 63, 40, 26}});
    ramp(p, kSunFirst, kSunCount, {{0, 63, 62, 26}, {0.45, 63, 42, 16}, {1, 63, 16, 42}});
    ramp(p, kGroundFirst, kGroundCount, {{0, 2, 0, 6}, {1, 14, 3, 24}});
    ramp(p, kGlowFirst, kGlowCount, {{0, 18, 4, 30}, {1, 63, 22, 60}});
    ramp(p, kWarmFirst, kWarmCount, {{0, 4, 2, 0}, {0.3, 26, 10, 3}, {0.6, 48, 28, 8}, {0.85, 61, 48, 18}, {1, 63, 61, 46}});
    ramp(p, kCoolFirst, kCoolCount, {{0, 1, 2, 8}, {0.3, 6, 14, 28}, {0.6, 18, 34, 48}, {0.85, 38, 54, 61}, {1, 60, 63, 63}});
    return p;
}

}  // namespace make_scene_data
