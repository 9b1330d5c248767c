// The polygon fill of the textured cube: one convex polygon into the draw page of the
// unchained mode, flat or textured, walked down its two sides from the top vertex by two
// error-term edge walkers with a horizontal span on every row. A span whose ends come out
// reversed shows that the polygon faces away, and the fill stops there: the scene's only
// back-face test. Integer arithmetic throughout; no clipping (every point must lie on the
// screen).
#pragma once

#include <cstdint>

namespace scenes {

// One entry of the polygon buffer: the projected point and the rotated 3D point.
struct PolygonPoint {
    int16_t screenX = 0, screenY = 0;
    int16_t x = 0, y = 0, z = 0;
};

struct Vector3 {
    int16_t x = 0, y = 0, z = 0;
};

// A 64x64 texture inside a 320-byte-wide texture block.
struct Texture {
    const uint8_t* block = nullptr;
    uint16_t columnOffset = 0;  // 64 t
    uint8_t rowShift = 10, columnShift = 10;
};

inline constexpr int kMaxPolygonPoints = 16;  // entries 0..n, so n is at most 15
inline constexpr int kTextureBlockWidth = 320;
inline constexpr int kTextureSize = 64;

// `points` holds entries 0..n, entry n repeating entry 0.
void fillFlatPolygon(const PolygonPoint* points, int n, uint8_t colour);
// a = V0 - V1 and b = V0 - V(n-1), from the rotated points. Texture rows run from V0
// towards V1 and columns from V0 towards V(n-1).
void fillTexturedPolygon(const PolygonPoint* points, int n, const Texture& texture, Vector3 a, Vector3 b);

// Pixels x1 .. x2 - 1 of row y in the draw page, or x1 alone when x1 = x2.
void flatSpan(int16_t x1, int16_t y, int16_t x2, uint8_t colour);

}  // namespace scenes
