#include "scenes/polygon_fill.h"

#include "display/unchained_vga.h"
#include "platform/machine/machine.h"

#include <algorithm>

namespace scenes {

namespace {

using namespace display::unchained;

// The 386 code keeps these in 32-bit registers; wrap as they do.
int32_t wrap32(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

struct EdgeWalker {
    int index = 0;  // A: the edge's start entry; B: its end entry
    int16_t x = 0, y = 0, error = 0;
    int16_t dx = 0, dy = 0, xStep = 1, yStep = 1, endX = 0, endY = 0;
    int32_t point[3] = {}, step[3] = {};  // textured: the 3D point times 256, per row

    void setUp(const PolygonPoint& from, const PolygonPoint& to, bool textured) {
        x = from.screenX;
        y = from.screenY;
        dx = int16_t(std::abs(to.screenX - from.screenX));
        xStep = to.screenX >= from.screenX ? 1 : -1;
        endX = int16_t(to.screenX + xStep);
        dy = int16_t(std::abs(to.screenY - from.screenY));
        yStep = to.screenY >= from.screenY ? 1 : -1;
        endY = int16_t(to.screenY + yStep);
        error = dx < dy ? int16_t(-dx) : dx;
        if (!textured) return;
        const int16_t start[3] = {from.x, from.y, from.z}, end[3] = {to.x, to.y, to.z};
        for (int c = 0; c < 3; ++c) {
            point[c] = int32_t(start[c]) * 256;
            step[c] = (int32_t(end[c]) - start[c]) * 256 / (dy + 1);
        }
    }

    // Walks to the next row. False when the edge is done (the walker stands past its end).
    bool stepRow() {
        for (;;) {
            if (x == endX || y == endY) return false;
            if (error > 0) {
                error = int16_t(error - dy);
                x = int16_t(x + xStep);
                continue;
            }
            y = int16_t(y + yStep);
            error = int16_t(error + dx);
            for (int c = 0; c < 3; ++c) point[c] = wrap32(int64_t(point[c]) + step[c]);
            return y != endY;
        }
    }
};

// The texture solve of one face: the first axis pair whose determinant is not 0.
struct TextureSolve {
    int j = 0, i = 1;
    int32_t det = 0;
    int32_t aj = 0, ai = 0, bj = 0, bi = 0;
    int32_t origin[3] = {};  // V0
    Texture texture;

    bool solve(Vector3 a, Vector3 b) {
        const int32_t av[3] = {a.x, a.y, a.z}, bv[3] = {b.x, b.y, b.z};
        constexpr int kPairs[3][2] = {{0, 1}, {1, 2}, {2, 0}};
        for (const auto& pair : kPairs) {
            j = pair[0];
            i = pair[1];
            det = av[j] * bv[i] - bv[j] * av[i];
            if (det != 0) {
                aj = av[j], ai = av[i], bj = bv[j], bi = bv[i];
                return true;
            }
        }
        return false;
    }

    // S and T of a point on the face (times 256): the fractions, times 65536, of the way
    // from V0 towards V1 and towards V(n-1).
    void coordinates(const int32_t* p, int32_t& s, int32_t& t) const {
        int64_t dj = int64_t(p[j]) - 256 * int64_t(origin[j]);
        int64_t di = int64_t(p[i]) - 256 * int64_t(origin[i]);
        int64_t sNumerator = wrap32(dj * bi - di * bj), tNumerator = wrap32(di * aj - dj * ai);
        s = wrap32(-256 * (sNumerator / det));
        t = wrap32(-256 * (tNumerator / det));
    }
};

void texturedSpan(const TextureSolve& solve, const EdgeWalker& left, const EdgeWalker& right) {
    int32_t sLeft, tLeft, sRight, tRight;
    solve.coordinates(left.point, sLeft, tLeft);
    solve.coordinates(right.point, sRight, tRight);
    int16_t x1 = left.x, y = left.y;
    int32_t w = right.x - x1;
    if (w == 0) w = 1;
    int32_t dS = wrap32(int64_t(sRight) - sLeft) / w, dT = wrap32(int64_t(tRight) - tLeft) / w;
    const Texture& tex = solve.texture;
    auto& m = platform::pc();
    m.bus.out8(kSequencerIndex, kSeqMapMask);
    uint16_t offset = uint16_t(drawPage() + kBytesPerRow * y + (x1 >> 2));
    uint8_t mask = uint8_t(1 << (x1 & 3));
    int32_t s = sLeft, t = tLeft;
    for (int32_t k = 0; k < w; ++k) {
        s = wrap32(int64_t(s) + dS);
        t = wrap32(int64_t(t) + dT);
        int row = std::clamp(s >> tex.rowShift, 0, kTextureSize - 1);
        int column = std::clamp(t >> tex.columnShift, 0, kTextureSize - 1);
        m.bus.out8(kSequencerData, mask);
        m.vga.write(offset, tex.block[row * kTextureBlockWidth + tex.columnOffset + column]);
        mask = uint8_t(mask << 1);
        if (mask == 0x10) {
            mask = 1;
            ++offset;
        }
    }
}

// The top vertex: the smallest screen y as an unsigned value, the last one of equals.
int topVertex(const PolygonPoint* points, int n) {
    int top = 0;
    for (int k = 1; k < n; ++k)
        if (uint16_t(points[k].screenY) <= uint16_t(points[top].screenY)) top = k;
    return top;
}

// The two walkers run down the polygon's sides, A forward through the entries and B
// backward; each row gets its span once both have stepped onto it.
template <typename Span>
void walkPolygon(const PolygonPoint* points, int n, bool textured, Span span) {
    EdgeWalker a, b;
    int top = topVertex(points, n);
    a.index = top;
    a.setUp(points[top], points[top + 1], textured);
    b.index = top == 0 ? n - 1 : top - 1;
    b.setUp(points[b.index + 1], points[b.index], textured);
    for (;;) {
        while (!a.stepRow()) {
            if (a.index == b.index) return;
            a.index = a.index + 1 == n ? 0 : a.index + 1;
            a.setUp(points[a.index], points[a.index + 1], textured);
        }
        while (!b.stepRow()) {
            if (b.index == a.index) return;
            b.index = b.index == 0 ? n - 1 : b.index - 1;
            b.setUp(points[b.index + 1], points[b.index], textured);
        }
        if (uint16_t(b.x) < uint16_t(a.x)) return;  // faces away from the viewer
        span(a, b);
    }
}

}  // namespace

void flatSpan(int16_t x1, int16_t y, int16_t x2, uint8_t colour) {
    auto& vga = platform::pc().vga;
    int w = x2 - x1;
    if (w == 0) w = 1;
    if (w < 0) return;  // the fill never asks for a reversed span
    uint16_t offset = uint16_t(drawPage() + kBytesPerRow * y + (x1 >> 2));
    int lead = x1 & 3;
    if (w < 4 || lead != 0) {
        uint8_t bits = w >= 4 ? 0x0F : uint8_t((1 << w) - 1);
        setMapMask(uint8_t((bits << lead) & 0x0F));
        vga.write(offset++, colour);
        w -= 4 - lead;
    }
    if (w >= 4) {
        setMapMask(kAllPlanes);
        for (int k = 0; k < w / 4; ++k) vga.write(offset++, colour);
    }
    if (w >= 1) {
        setMapMask(uint8_t((1 << (x2 & 3)) - 1));
        vga.write(offset, colour);
    }
}

void fillFlatPolygon(const PolygonPoint* points, int n, uint8_t colour) {
    if (n < 1 || n >= kMaxPolygonPoints) return;
    walkPolygon(points, n, false, [colour](const EdgeWalker& a, const EdgeWalker& b) { flatSpan(a.x, a.y, b.x, colour); });
}

void fillTexturedPolygon(const PolygonPoint* points, int n, const Texture& texture, Vector3 a, Vector3 b) {
    if (n < 1 || n >= kMaxPolygonPoints) return;
    TextureSolve solve;
    if (!solve.solve(a, b)) return;  // degenerate: not drawn
    solve.origin[0] = points[0].x;
    solve.origin[1] = points[0].y;
    solve.origin[2] = points[0].z;
    solve.texture = texture;
    walkPolygon(points, n, true, [&solve](const EdgeWalker& l, const EdgeWalker& r) { texturedSpan(solve, l, r); });
}

}  // namespace scenes
