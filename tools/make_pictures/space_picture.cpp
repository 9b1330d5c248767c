// The space scene: a ringed gas giant and a cratered moon in front of a glowing nebula and
// a field of stars.
#include "art_tools.h"

namespace picture_art {

namespace {

constexpr int kNebula = 1, kNebulaCount = 95;
constexpr int kPlanet = 96, kPlanetCount = 64;
constexpr int kRing = 160, kRingCount = 32;
constexpr int kMoon = 192, kMoonCount = 32;
constexpr int kStars = 224, kStarCount = 32;

constexpr double kPlanetX = 226, kPlanetY = 128, kPlanetRadius = 56;
constexpr double kTilt = -0.38;        // of the planet's axis and rings
constexpr double kRingFlattening = 0.26;
constexpr double kMoonX = 66, kMoonY = 50, kMoonRadius = 17;

// Light from the upper left, slightly in front.
constexpr double kLightX = -0.62, kLightY = -0.48, kLightZ = 0.62;

void paintPalette(Picture& p) {
    paintRamp(p, kNebula, kNebulaCount,
              {{0, {2, 2, 8}}, {0.25, {20, 10, 50}}, {0.5, {80, 20, 110}}, {0.72, {190, 50, 140}}, {0.9, {250, 140, 150}}, {1, {255, 220, 190}}});
    paintRamp(p, kPlanet, kPlanetCount,
              {{0, {6, 3, 4}}, {0.3, {90, 36, 20}}, {0.6, {200, 110, 50}}, {0.85, {245, 200, 140}}, {1, {255, 245, 225}}});
    paintRamp(p, kRing, kRingCount, {{0, {20, 14, 10}}, {0.6, {170, 140, 100}}, {1, {250, 235, 200}}});
    paintRamp(p, kMoon, kMoonCount, {{0, {8, 8, 14}}, {0.5, {100, 100, 120}}, {1, {235, 235, 245}}});
    paintRamp(p, kStars, kStarCount, {{0, {50, 60, 110}}, {0.6, {170, 190, 255}}, {1, {255, 255, 255}}});
}

double nebula(int x, int y) {
    // Warped noise, strongest along a diagonal band.
    double wx = fbm(x / 80.0, y / 80.0, 4, 201) * 3, wy = fbm(x / 80.0 + 5, y / 80.0 + 9, 4, 211) * 3;
    double n = fbm(x / 70.0 + wx, y / 70.0 + wy, 6, 221);
    double band = std::exp(-std::pow((x * 0.55 - y - 20) / 90.0, 2));
    double t = std::clamp((n - 0.35) * 2.4, 0.0, 1.0);
    return std::clamp(t * t * (0.35 + 0.75 * band), 0.0, 1.0);
}

// Star brightness at a pixel, 0 for none; bright ones get a small cross.
double star(int x, int y) {
    double best = 0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            uint32_t h = hash(x + dx, y + dy, 301);
            if ((h & 0x7F) != 0) continue;
            double b = 0.3 + 0.7 * double((h >> 8) & 0xFF) / 255.0;
            int d = std::abs(dx) + std::abs(dy);
            if (d == 0) best = std::max(best, b);
            else if (b > 0.94 && (dx == 0 || dy == 0)) best = std::max(best, (b - 0.35) / d);
        }
    return best;
}

// Sphere shading for a point inside a disc; false outside it.
bool sphere(double x, double y, double cx, double cy, double r, double& nx, double& ny, double& light) {
    nx = (x - cx) / r;
    ny = (y - cy) / r;
    double q = 1 - nx * nx - ny * ny;
    if (q <= 0) return false;
    double nz = std::sqrt(q);
    light = std::max(0.0, nx * kLightX + ny * kLightY + nz * kLightZ);
    return true;
}

uint8_t planet(int x, int y, double nx, double ny, double light) {
    double lat = -nx * std::sin(kTilt) + ny * std::cos(kTilt);
    double lon = nx * std::cos(kTilt) + ny * std::sin(kTilt);
    double swirl = fbm(lon * 3 + 4, lat * 10, 4, 401);
    double band = 0.5 + 0.5 * std::sin(lat * 17 + swirl * 5);
    double rim = std::pow(1 - std::sqrt(std::max(0.0, 1 - nx * nx - ny * ny)), 3) * 0.25;
    double t = std::pow(light, 0.8) * (0.55 + 0.45 * band) + rim * light;
    return rampIndex(kPlanet, kPlanetCount, t, x, y);
}

// The rings: radius in the ring plane, or a negative value where there is no ring.
double ringRadius(int x, int y, bool& front) {
    double dx = x - kPlanetX, dy = y - kPlanetY;
    double u = dx * std::cos(kTilt) + dy * std::sin(kTilt);
    double v = -dx * std::sin(kTilt) + dy * std::cos(kTilt);
    front = v > 0;
    double rho = std::hypot(u, v / kRingFlattening) / kPlanetRadius;
    if (rho < 1.3 || rho > 2.1) return -1;
    if (rho > 1.74 && rho < 1.79) return -1;  // the gap
    return rho;
}

uint8_t ring(int x, int y, double rho) {
    double density = 0.45 + 0.55 * fbm(rho * 14, 0.5, 3, 501);
    double fade = std::min(1.0, (2.1 - rho) * 6) * std::min(1.0, (rho - 1.3) * 8);
    return rampIndex(kRing, kRingCount, density * fade * 0.95, x, y);
}

uint8_t moon(int x, int y, double nx, double ny, double light) {
    double crater = 0;
    for (int k = 0; k < 9; ++k) {
        double cx = hash01(k, 0, 601) * 1.6 - 0.8, cy = hash01(k, 1, 601) * 1.6 - 0.8;
        double cr = 0.12 + 0.22 * hash01(k, 2, 601);
        double d = std::hypot(nx - cx, ny - cy) / cr;
        if (d < 1) crater = std::max(crater, 0.35 * (1 - d * d));
        else if (d < 1.2) crater = std::min(crater, -0.12);
    }
    double t = std::pow(light, 0.9) * (0.85 - crater) + 0.08 * (fbm(nx * 6, ny * 6, 3, 611) - 0.5);
    return rampIndex(kMoon, kMoonCount, t, x, y);
}

uint8_t background(int x, int y) {
    double n = nebula(x, y), s = star(x, y);
    if (s > n * 0.8 && s > 0.2) return rampIndex(kStars, kStarCount, s, x, y);
    return rampIndex(kNebula, kNebulaCount, n, x, y);
}

}  // namespace

Picture spacePicture() {
    Picture p;
    paintPalette(p);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            double nx, ny, light;
            bool front = false;
            double rho = ringRadius(x, y, front);
            uint8_t out;
            if (rho > 0 && front) out = ring(x, y, rho);
            else if (sphere(x, y, kPlanetX, kPlanetY, kPlanetRadius, nx, ny, light)) out = planet(x, y, nx, ny, light);
            else if (rho > 0) out = ring(x, y, rho);
            else if (sphere(x, y, kMoonX, kMoonY, kMoonRadius, nx, ny, light)) out = moon(x, y, nx, ny, light);
            else out = background(x, y);
            setPixel(p, x, y, out);
        }
    }
    return p;
}

}  // namespace picture_art
