// The five cube textures: a gold plate with the group's letters, a brick wall, blue marble,
// a steel panel with a glowing ring, and a plasma (the fifth, which the cube does not show).
#include "procedural.h"
#include "scene_art.h"

#include <array>
#include <cmath>
#include <functional>

namespace make_scene_data {

namespace {

using Pixel = std::function<uint8_t(int x, int y)>;

// 5x7 letters, one string per row.
constexpr std::array<const char*, 7> kLetterS = {".###.", "#...#", "#....", ".###.", "....#", "#...#", ".###."};
constexpr std::array<const char*, 7> kLetterK = {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"};
constexpr std::array<const char*, 7> kLetterV = {"#...#", "#...#", "#...#", "#...#", ".#.#.", ".#.#.", "..#.."};

constexpr int kLetterScale = 3, kLetterGap = 4, kLetterTop = 21;

// 1 inside the letters "SKV" (scaled three times, centred), else 0.
double letters(int x, int y) {
    const std::array<const char*, 7>* word[3] = {&kLetterS, &kLetterK, &kLetterV};
    int width = 3 * 5 * kLetterScale + 2 * kLetterGap;
    int left = (kTextureSize - width) / 2;
    int row = (y - kLetterTop) / kLetterScale;
    if (y < kLetterTop || row >= 7) return 0;
    for (int l = 0; l < 3; ++l) {
        int x0 = left + l * (5 * kLetterScale + kLetterGap);
        if (x >= x0 && x < x0 + 5 * kLetterScale) return (*word[l])[row][(x - x0) / kLetterScale] == '#' ? 1 : 0;
    }
    return 0;
}

// Light from the top left on the rim of a square of the given width: +1 lit, -1 shaded.
double bevel(int x, int y, int size, int width) {
    if (x < width || y < width) return x < width && y >= size - width ? 0 : 1;
    if (x >= size - width || y >= size - width) return -1;
    return 0;
}

// Brushed bronze with raised letters that catch the light on their top left and cast a
// shadow to the bottom right.
uint8_t goldPlate(int x, int y) {
    double v = 0.56 + 0.07 * (fractalNoise(x / 24.0, y * 1.2, 11, 2) - 0.5) * 2 + 0.24 * bevel(x, y, kTextureSize, 3);
    if (letters(x, y)) {
        v = 0.86 + 0.05 * (noise(x / 3.0, y / 3.0, 13) - 0.5);
        if (!letters(x - 1, y) || !letters(x, y - 1)) v = 0.98;
        else if (!letters(x + 1, y) || !letters(x, y + 1)) v = 0.7;
    } else if (letters(x - 1, y - 1) || letters(x - 2, y - 2)) {
        v -= 0.22;
    }
    if (x == 0 || y == 0 || x == kTextureSize - 1 || y == kTextureSize - 1) v = 0.15;
    if (y == 48 && x >= 8 && x < 56) v -= 0.22;  // a line engraved under the letters
    if (y == 49 && x >= 8 && x < 56) v += 0.18;
    return shade(kWarmFirst, kWarmCount, v);
}

uint8_t bricks(int x, int y) {
    constexpr int kHeight = 8, kWidth = 16;
    int course = y / kHeight;
    int shifted = x + (course % 2) * (kWidth / 2);
    int brick = shifted / kWidth;
    int bx = shifted % kWidth, by = y % kHeight;
    if (by == kHeight - 1 || bx == kWidth - 1) return shade(kWarmFirst, kWarmCount, 0.12 + 0.06 * noise(x * 0.7, y * 0.7, 23));
    double tone = 0.3 + 0.22 * lattice(brick % 4, course, 29);
    double grain = 0.1 * (fractalNoise(x / 4.0, y / 4.0, 31, 3, 16) - 0.5);
    double edge = by == 0 ? 0.1 : by == kHeight - 2 ? -0.08 : bx == 0 ? 0.05 : 0;
    return shade(kWarmFirst, kWarmCount, tone + grain + edge);
}

uint8_t marble(int x, int y) {
    double turbulence = fractalNoise(x / 16.0, y / 16.0, 41, 4, 4);
    double veins = std::abs(std::sin((x + 0.6 * y) * 0.09 + 7.0 * turbulence));
    double v = 0.25 + 0.7 * std::pow(veins, 0.35);
    v -= 0.08 * fractalNoise(x / 8.0, y / 8.0, 43, 2, 8);
    int rim = std::min({x, y, kTextureSize - 1 - x, kTextureSize - 1 - y});
    if (rim < 2) v = 0.12 + 0.1 * rim;
    return shade(kCoolFirst, kCoolCount, v);
}

uint8_t steelPanel(int x, int y) {
    double v = 0.38 + 0.06 * (noise(x / 2.0, y / 12.0, 53) - 0.5);
    int px = x % 32, py = y % 32;
    v += 0.18 * bevel(px, py, 32, 2);
    for (int cx : {5, 26})
        for (int cy : {5, 26}) {
            double d = std::hypot(px - cx, py - cy);
            if (d < 2.2) v = 0.55 + 0.25 * ((cx - px) + (cy - py)) / 3.0;  // rivet, lit from the top left
        }
    double ring = std::hypot(x - 31.5, y - 31.5);
    if (ring > 9 && ring < 13) v = 0.2;
    if (ring > 10 && ring < 12) v = 1.0 - 0.25 * std::abs(ring - 11);  // the glow
    if (ring < 6) v = 0.7 + 0.3 * (6 - ring) / 6;
    if ((y == 31 || y == 32) && (x < 9 || x > 54)) v = 0.9;  // conduits into the ring
    return shade(kCoolFirst, kCoolCount, v);
}

uint8_t plasma(int x, int y) {
    double v = std::sin(x / 5.0) + std::sin(y / 7.0) + std::sin((x + y) / 9.0) + std::sin(std::hypot(x - 32, y - 32) / 4.0);
    return shade(kSkyFirst, kSkyCount, 0.5 + v / 8.0);
}

}  // namespace

void drawTexture(int t, uint8_t* block, int stride) {
    static const Pixel kPainters[kTextures] = {goldPlate, bricks, marble, steelPanel, plasma};
    for (int y = 0; y < kTextureSize; ++y)
        for (int x = 0; x < kTextureSize; ++x) block[y * stride + t * kTextureSize + x] = kPainters[t](x, y);
}

}  // namespace make_scene_data
