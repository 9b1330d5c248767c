// The title: the group's name "SKV" in chrome letters before a striped sun setting over a
// glowing grid, with "PRESENTS" beneath.
#include "art_tools.h"

#include <vector>

namespace picture_art {

namespace {

// Palette layout.
constexpr int kSky = 1, kSkyCount = 63;
constexpr int kSun = 64, kSunCount = 32;
constexpr int kGrid = 96, kGridCount = 32;
constexpr int kUpperChrome = 128, kLowerChrome = 160, kChromeCount = 32;
constexpr int kOutline = 192, kOutlineCount = 16;
constexpr int kText = 208, kTextCount = 32;
constexpr int kStars = 240, kStarCount = 16;

constexpr int kHorizon = 140;
constexpr double kStroke = 9.0;            // half width of a letter stroke
constexpr double kTop = 30, kBottom = 100; // centre lines of the letters

struct Segment {
    double ax, ay, bx, by;
};

void addArc(std::vector<Segment>& path, double cx, double cy, double rx, double ry, double from, double to) {
    constexpr int kSteps = 36;
    double px = cx + rx * std::cos(from), py = cy + ry * std::sin(from);
    for (int i = 1; i <= kSteps; ++i) {
        double a = from + (to - from) * i / kSteps;
        double x = cx + rx * std::cos(a), y = cy + ry * std::sin(a);
        path.push_back({px, py, x, y});
        px = x;
        py = y;
    }
}

std::vector<Segment> letterStrokes() {
    constexpr double kPi = 3.14159265358979323846;
    std::vector<Segment> s;
    double ry = (kBottom - kTop) / 4, rx = 24, cx = 76;
    addArc(s, cx, kTop + ry, rx, ry, -20 * kPi / 180, -270 * kPi / 180);      // S, upper bow
    addArc(s, cx, kBottom - ry, rx, ry, -90 * kPi / 180, 160 * kPi / 180);    // S, lower bow
    double k = 130;
    s.push_back({k, kTop, k, kBottom});                                       // K
    s.push_back({k + 4, 72, k + 46, kTop});
    s.push_back({k + 17, 60, k + 48, kBottom});
    double v = 208;
    s.push_back({v, kTop, v + 30, kBottom});                                  // V
    s.push_back({v + 30, kBottom, v + 60, kTop});
    return s;
}

double distanceTo(const std::vector<Segment>& path, double x, double y) {
    double d = 1e9;
    for (const Segment& g : path) d = std::min(d, segmentDistance(x, y, g.ax, g.ay, g.bx, g.by));
    return d;
}

// 5x7 capitals for the line under the name.
bool glyphBit(char c, int column, int row) {
    static const struct {
        char c;
        uint8_t rows[7];
    } kGlyphs[] = {
        {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
        {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
        {'N', {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    };
    for (const auto& g : kGlyphs)
        if (g.c == c) return (g.rows[row] >> (4 - column)) & 1;
    return false;
}

// 0: no text, 1: outline, 2: letter.
int textCover(int x, int y) {
    static const char kLine[] = "PRESENTS";
    constexpr int kScale = 2, kAdvance = 7 * kScale, kLeft = 160 - (8 * kAdvance - 2 * kScale) / 2, kTopRow = 114;
    auto inside = [&](int px, int py) {
        int gx = px - kLeft, gy = py - kTopRow;
        if (gx < 0 || gy < 0 || gy >= 7 * kScale || gx >= 8 * kAdvance) return false;
        int letter = gx / kAdvance, cx = (gx % kAdvance) / kScale;
        return cx < 5 && glyphBit(kLine[letter], cx, gy / kScale);
    };
    if (inside(x, y)) return 2;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (inside(x + dx, y + dy)) return 1;
    return 0;
}

void paintPalette(Picture& p) {
    paintRamp(p, kSky, kSkyCount,
              {{0, {4, 2, 20}}, {0.35, {30, 10, 70}}, {0.7, {120, 30, 130}}, {1, {255, 90, 170}}});
    paintRamp(p, kSun, kSunCount, {{0, {255, 40, 120}}, {0.5, {255, 120, 60}}, {1, {255, 240, 120}}});
    paintRamp(p, kGrid, kGridCount, {{0, {20, 4, 40}}, {0.5, {200, 30, 190}}, {1, {255, 200, 255}}});
    paintRamp(p, kUpperChrome, kChromeCount,
              {{0, {10, 20, 80}}, {0.45, {60, 120, 220}}, {0.8, {190, 230, 255}}, {1, {255, 255, 255}}});
    paintRamp(p, kLowerChrome, kChromeCount,
              {{0, {40, 10, 10}}, {0.4, {170, 70, 20}}, {0.8, {255, 190, 90}}, {1, {255, 250, 220}}});
    paintRamp(p, kOutline, kOutlineCount, {{0, {0, 0, 0}}, {1, {40, 20, 60}}});
    paintRamp(p, kText, kTextCount, {{0, {90, 200, 255}}, {1, {255, 255, 255}}});
    paintRamp(p, kStars, kStarCount, {{0, {60, 60, 110}}, {1, {255, 255, 255}}});
}

uint8_t background(int x, int y, double glow) {
    if (y < kHorizon) {
        // The sun: stripes cut into its lower half, wider towards the horizon.
        double dx = x - 160, dy = y - kHorizon + 4;
        if (dx * dx + dy * dy < 56.0 * 56.0) {
            double below = (y - 98) / 42.0;
            bool gap = below > 0 && std::fmod(y - 98, 9.0) < below * 5.0;
            if (!gap) return rampIndex(kSun, kSunCount, 1.0 - (y - 84) / 56.0, x, y);
        }
        double h = double(y) / kHorizon;
        uint32_t star = hash(x, y, 7);
        if (y < 120 && (star & 0x1FF) == 0) return uint8_t(kStars + (star >> 12) % kStarCount);
        return rampIndex(kSky, kSkyCount, 0.06 + 0.74 * h * h + glow, x, y);
    }
    int dy = y - kHorizon + 1;
    double depth = 600.0 / dy;
    double worldX = (x - 160) * depth / 160.0, worldZ = depth;
    double fx = std::abs(worldX - std::round(worldX / 4) * 4), fz = std::abs(worldZ - std::round(worldZ / 6) * 6);
    double footX = depth / 160.0 * 0.9, footZ = 600.0 / (double(dy) * dy) * 0.9;
    double line = std::max(std::clamp(1.0 - fx / std::max(footX, 0.05), 0.0, 1.0),
                           std::clamp(1.0 - fz / std::max(footZ, 0.05), 0.0, 1.0));
    double fade = 1.0 / (1.0 + depth / 60.0);
    double haze = std::exp(-dy / 10.0) * 0.6;
    return rampIndex(kGrid, kGridCount, std::min(1.0, 0.08 + line * fade * 1.3 + haze + glow * 0.5), x, y);
}

uint8_t chrome(const std::vector<Segment>& path, double d, int x, int y) {
    // A rounded stroke lit from the upper left: the normal from the distance field.
    double gx = distanceTo(path, x + 0.5, y) - distanceTo(path, x - 0.5, y);
    double gy = distanceTo(path, x, y + 0.5) - distanceTo(path, x, y - 0.5);
    double r = std::min(d / kStroke, 1.0);
    double nz = std::sqrt(std::max(0.0, 1 - r * r));
    double nx = gx * r, ny = gy * r;
    double light = (-0.5 * nx - 0.6 * ny + 0.62 * nz);
    double highlight = std::pow(std::max(0.0, light), 12.0) * 0.5;
    double v = (y - (kTop - kStroke)) / ((kBottom + kStroke) - (kTop - kStroke));
    constexpr double kChromeHorizon = 0.52;
    if (v < kChromeHorizon)
        return rampIndex(kUpperChrome, kChromeCount, 1.05 - v / kChromeHorizon * 0.9 + (light - 0.4) * 0.35 + highlight, x, y);
    return rampIndex(kLowerChrome, kChromeCount, (v - kChromeHorizon) / (1 - kChromeHorizon) * 0.8 + (light - 0.4) * 0.4 + highlight, x, y);
}

}  // namespace

Picture titlePicture() {
    Picture p;
    paintPalette(p);
    std::vector<Segment> path = letterStrokes();
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            double d = distanceTo(path, x, y);
            uint8_t out;
            if (d < kStroke) {
                out = chrome(path, d, x, y);
            } else if (d < kStroke + 1.6) {
                out = kOutline;
            } else {
                double glow = 0.3 * std::exp(-(d - kStroke) / 12.0);
                bool shadow = distanceTo(path, x - 5, y - 6) < kStroke + 1;
                out = background(x, y, shadow ? -0.2 : glow);
                if (shadow && out >= kSky && out < kSky + kSkyCount) out = uint8_t(kSky + (out - kSky) / 3);
                else if (shadow && out >= kSun && out < kSun + kSunCount) out = uint8_t(kOutline + kOutlineCount - 1);
            }
            int text = textCover(x, y);
            if (text == 1) out = kOutline;
            if (text == 2) out = rampIndex(kText, kTextCount, 1.0 - ((y - 114) / 14.0), x, y);
            setPixel(p, x, y, out);
        }
    }
    return p;
}

}  // namespace picture_art
