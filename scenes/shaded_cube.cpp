// A solid, slightly sheared block with corner-depth shading: it slides in, recedes, circles
// the screen on a closed path, and from the middle of the scene on leaves burning trails as
// every frame is smeared upward under a fire palette.
#include "scenes/shaded_cube.h"

#include "display/display_access.h"
#include "scenes/heap_block.h"
#include "scenes/scenes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace scenes {

namespace shaded_cube {

namespace {

// Vertices 3 and 7 stand out by ten: the face 0-3-7-4 leans outward.
constexpr int16_t kModel[kVertices][3] = {
    {-50, 50, -50}, {50, 50, -50}, {50, 50, 50}, {-60, 50, 50},
    {-50, -50, -50}, {50, -50, -50}, {50, -50, 50}, {-60, -50, 50},
};
constexpr Face kFaceTable[kFaces] = {
    {{0, 3, 7, 4}, 0}, {{3, 2, 6, 7}, 0}, {{2, 1, 5, 6}, 0},
    {{1, 0, 4, 5}, 0}, {{0, 1, 2, 3}, 0}, {{7, 6, 5, 4}, 0},
};

// 1.5 degrees about each axis per step.
constexpr double kCos = 0.9996573, kSin = 0.0261769;

constexpr int32_t kRecedeTicks = 1000, kPathTicks = 1100, kFireTicks = 2700, kFlyAwayTicks = 4000;
constexpr int32_t kSceneTicks = 5500;
constexpr int16_t kHomeColumn = 160, kDeepestRecede = -400;

constexpr int16_t kEdgeUnset = 500;
constexpr int kRows = 200;

int16_t roundHalfAway(double v) { return int16_t(std::round(v)); }

Point rotated(const Point& p) {
    const double y1 = p.y * kCos - p.z * kSin, z1 = p.y * kSin + p.z * kCos;  // about x
    const double x1 = p.x * kCos - y1 * kSin, y2 = p.x * kSin + y1 * kCos;    // about z
    const double x2 = x1 * kCos + z1 * kSin, z2 = z1 * kCos - x1 * kSin;      // about y
    return {x2, y2, z2};
}

void rotateAndProject(Motion& m) {
    for (int v = 0; v < kVertices; ++v) {
        Point& p = m.model[v];
        p = rotated(p);
        const double d = p.z - m.depthOffset;
        m.screen[v] = {roundHalfAway(m.centreColumn + 256 * p.x / d), roundHalfAway(m.centreRow + 256 * p.y / d),
                       roundHalfAway(p.z + 128)};
    }
}

void walkEdge(EdgeTable& t, ScreenVertex p, ScreenVertex q) {
    if (p.row == q.row) return;
    if (p.row > q.row) std::swap(p, q);
    const int16_t rows = int16_t(q.row - p.row);
    // 16-bit fixed point with 7 fraction bits; columns past 255 wrap the sign and are read
    // back unsigned, so they count modulo 512.
    int16_t x = int16_t(p.column * 128), shade = int16_t(p.shade * 128);
    const int16_t dx = int16_t(int16_t((q.column - p.column) * 128) / rows);
    const int16_t dshade = int16_t(int16_t((q.shade - p.shade) * 128) / rows);
    for (int r = p.row; r <= q.row; ++r) {
        if (r >= 0 && r < kRows) {
            const int16_t xc = int16_t(uint16_t(x) >> 7);
            if (xc < t.leftColumn[r]) {
                t.leftColumn[r] = xc;
                t.leftShade[r] = shade;
            }
            if (xc > t.rightColumn[r]) {
                t.rightColumn[r] = xc;
                t.rightShade[r] = shade;
            }
        }
        x = int16_t(x + dx);
        shade = int16_t(shade + dshade);
    }
}

void fillRow(uint8_t* frame, const EdgeTable& t, int r) {
    const int16_t left = std::max<int16_t>(t.leftColumn[r], 0);
    const int16_t right = std::min<int16_t>(t.rightColumn[r], 319);
    const int16_t step =
        left == right ? 0 : int16_t(int16_t(t.rightShade[r] - t.leftShade[r]) / int16_t(right - left));
    int16_t shade = t.leftShade[r];
    for (int x = left; x < right; ++x) {
        // One byte to the left of the column; at the top left that would be before the buffer.
        const int address = 320 * r + x - 1;
        if (address >= 0) frame[address] = uint8_t(shade / 100);
        shade = int16_t(shade + step);
    }
}

void setGreenRamp() {
    for (int e = 1; e < 256; ++e) display::setPaletteEntry(uint8_t(e), 0, uint8_t((256 - e) >> 2), 0);
}

// Black through blue, red, yellow to white; the top quarter's blue is written as i + 50 and
// wraps in the colour table's six bits.
void setFireRamp() {
    for (int i = 0; i < 64; ++i) {
        display::setPaletteEntry(uint8_t(i), 0, 0, uint8_t(i / 6));
        display::setPaletteEntry(uint8_t(64 + i), uint8_t(i), 0, uint8_t((63 - i) / 4));
        display::setPaletteEntry(uint8_t(128 + i), 63, uint8_t(i), uint8_t(i / 2));
        display::setPaletteEntry(uint8_t(192 + i), 63, 63, uint8_t(i + 50));
    }
}

}  // namespace

Motion::Motion() {
    for (int v = 0; v < kVertices; ++v) model[v] = {double(kModel[v][0]), double(kModel[v][1]), double(kModel[v][2])};
    std::copy(std::begin(kFaceTable), std::end(kFaceTable), faces.begin());
    for (int i = 0; i < kPathLength; ++i) {
        pathColumn[i] = uint8_t(roundHalfAway(80 * std::sin(1 - 0.05 * i)) + 160);
        pathRow[i] = uint8_t(roundHalfAway(40 * std::sin(0.05 * i + 1)) + 110);
    }
}

void update(Motion& m, display::TickCounter& ticks) {
    const int32_t n = ticks.frameTicks.load();
    if (m.centreColumn > kHomeColumn) m.centreColumn = int16_t(m.centreColumn - n);
    if (ticks.sceneTicks.load() > kPathTicks) m.pathMode = true;
    if (ticks.sceneTicks.load() > kRecedeTicks && m.depthOffset > kDeepestRecede) {
        m.depthOffset = int16_t(m.depthOffset - n);
        m.centreRow = int16_t(m.centreRow + n / 2);
        m.centreColumn = int16_t(m.centreColumn + 2 * n);
    }
    if (ticks.sceneTicks.load() > kFlyAwayTicks) m.depthOffset = int16_t(m.depthOffset - 3 * n);
    if (m.pathMode) {
        m.pathIndex = m.pathIndex == kPathLength - 1 ? 0 : int16_t(m.pathIndex + 1);
        m.centreColumn = m.pathColumn[m.pathIndex];
        m.centreRow = m.pathRow[m.pathIndex];
    }
    for (int32_t step = 0; step < n / 3 + 1; ++step) rotateAndProject(m);
    ticks.frameTicks.store(0);
    for (Face& f : m.faces) {
        f.depthSum = 0;
        for (int16_t v : f.vertex) f.depthSum = int16_t(f.depthSum + m.screen[v].shade);
    }
    sortFaces(m.faces.data(), 0, kFaces - 1);
}

void sortFaces(Face* faces, int low, int high) {
    int i = low, j = high;
    const int16_t pivot = faces[(low + high) / 2].depthSum;
    do {
        while (faces[i].depthSum > pivot) ++i;
        while (pivot > faces[j].depthSum) --j;
        if (i <= j) {
            std::swap(faces[i], faces[j]);
            ++i;
            --j;
        }
    } while (i <= j);
    if (low < j) sortFaces(faces, low, j);
    if (i < high) sortFaces(faces, i, high);
}

bool facesViewer(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c) {
    const int16_t first = int16_t(int16_t(b.column - a.column) * int16_t(a.row - c.row));
    const int16_t second = int16_t(int16_t(a.column - c.column) * int16_t(b.row - a.row));
    return int16_t(first - second) < 0;
}

void fillQuadrilateral(uint8_t* frame, EdgeTable& edges, const ScreenVertex& a, const ScreenVertex& b,
                       const ScreenVertex& c, const ScreenVertex& d) {
    edges.leftColumn.fill(kEdgeUnset);
    edges.rightColumn.fill(-kEdgeUnset);
    edges.leftShade.fill(kEdgeUnset);
    edges.rightShade.fill(-kEdgeUnset);
    int top = std::min({a.row, b.row, c.row, d.row}), bottom = std::max({a.row, b.row, c.row, d.row});
    top = std::max(top, 0);
    bottom = std::min(bottom, kRows - 1);
    if (top > kRows - 1 || bottom < 0) return;
    walkEdge(edges, a, b);
    walkEdge(edges, b, c);
    walkEdge(edges, c, d);
    walkEdge(edges, d, a);
    for (int r = top; r <= bottom; ++r) fillRow(frame, edges, r);
}

void drawFaces(uint8_t* frame, EdgeTable& edges, const Motion& m) {
    for (const Face& f : m.faces) {
        const ScreenVertex &a = m.screen[f.vertex[0]], &b = m.screen[f.vertex[1]];
        const ScreenVertex &c = m.screen[f.vertex[2]], &d = m.screen[f.vertex[3]];
        if (facesViewer(a, b, c)) fillQuadrilateral(frame, edges, a, b, c, d);
    }
}

void smear(uint8_t* frame) {
    constexpr int kSize = int(display::kFrameBufferSize);
    auto at = [frame](int p) -> int { return p >= 0 && p < kSize ? frame[p] : 0; };
    // Rows 0 and 198..199 reach past the buffer; the rows between read only inside it.
    for (int p = 0; p < 320; ++p) frame[p] = uint8_t((at(p + 319) + frame[p + 320] + frame[p + 321]) / 4);
    for (int p = 320; p <= kSize - 322; ++p)
        frame[p] = uint8_t((frame[p - 320] + frame[p + 319] + frame[p + 320] + frame[p + 321]) / 4);
    for (int p = kSize - 321; p < kSize; ++p)
        frame[p] = uint8_t((frame[p - 320] + at(p + 319) + at(p + 320) + at(p + 321)) / 4);
    std::memset(frame, 0, 640);
    std::memset(frame + 63359, 0, 641);
}

}  // namespace shaded_cube

void shadedCube() {
    using namespace display;
    using namespace shaded_cube;
    TickCounter& ticks = tickCounter();

    auto frame = HeapArray<uint8_t>::allocate(kFrameBufferSize);  // cleared
    auto motionBlock = HeapArray<Motion>::allocate(1);  // the vertices, faces and path tables
    auto edgeBlock = HeapArray<EdgeTable>::allocate(1);
    Motion& motion = motionBlock[0];
    EdgeTable& edges = edgeBlock[0];
    setGreenRamp();
    tickTimer().start(1);
    bool fire = false;

    do {
        update(motion, ticks);
        if (ticks.sceneTicks.load() < kFireTicks) std::memset(frame.data, 0, kFrameBufferSize);
        drawFaces(frame.data, edges, motion);
        if (ticks.sceneTicks.load() > kFireTicks && !fire) {
            setFireRamp();
            fire = true;
        }
        if (ticks.sceneTicks.load() > kFireTicks) smear(frame.data);
        endProgramOnKey();
        presentFrameBuffer(frame.data);
        waitMilliseconds(1);
    } while (ticks.sceneTicks.load() <= kSceneTicks);

    edgeBlock.free();
    motionBlock.free();
    frame.free();
    tickTimer().stop();
}

}  // namespace scenes
