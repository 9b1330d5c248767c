// A cube with four picture faces and two plain ones tumbling in front of a background
// picture, in the unchained mode: each frame restores the background into the hidden page
// with one latched copy, draws the cube into it and flips pages on the retrace.
#include "scenes/textured_cube.h"

#include "display/display_access.h"
#include "display/scene_data_loader.h"
#include "display/sine_table.h"
#include "display/tick_timer.h"
#include "display/unchained_vga.h"
#include "platform/machine/machine.h"
#include "scenes/heap_block.h"
#include "scenes/scenes.h"

#include <utility>

namespace scenes {

namespace textured_cube {

namespace {

constexpr uint16_t kBackgroundOffset = 42000;
constexpr uint32_t kTextureBlockBytes = 20480;
constexpr int kTextures = 5;
constexpr int32_t kSceneTicks = 3500;
constexpr int16_t kProjectionScale = 128;
constexpr int16_t kCentreX = 160, kCentreY = 100;

constexpr std::array<Face, kFaces + 1> kFaceList = {{
    {0xFF00, 4, {0, 2, 6, 4}},  // z = -200
    {0xFF01, 4, {0, 1, 3, 2}},  // x = -200
    {0xFF02, 4, {4, 6, 7, 5}},  // x = +200
    {0xFF03, 4, {1, 5, 7, 3}},  // z = +200
    {0x0001, 4, {2, 3, 7, 6}},  // y = +200, colour 1
    {0x0001, 4, {0, 4, 5, 1}},  // y = -200, colour 1
    {0x0000, 0, {}},
}};

// p * q >> 14: the 32-bit product shifted arithmetically, of which 16 bits are kept.
int16_t scaled(int16_t p, int16_t q) { return int16_t((int32_t(p) * q) >> 14); }

struct SineCosine {
    int16_t s, c;
};

SineCosine sineCosine(uint16_t step) {
    const auto& table = display::sineTable();
    step = uint16_t(step % display::kSineSteps);
    return {table[step], table[step + display::kCosineOffset]};
}

}  // namespace

Vector3 vertex(int k) {
    return {int16_t(k & 4 ? 200 : -200), int16_t(k & 2 ? 200 : -200), int16_t(k & 1 ? 200 : -200)};
}

const std::array<Face, kFaces + 1>& faceList() { return kFaceList; }

void transform(const Angles& angles, Frame& frame) {
    SineCosine ra = sineCosine(angles.a), rb = sineCosine(angles.b), rc = sineCosine(angles.c);
    frame.faces = 0;
    for (int f = 0; kFaceList[f].attribute != 0; ++f) {
        const Face& face = kFaceList[f];
        uint16_t depthSum = 0;
        for (int k = 0; k < face.count; ++k) {
            Vector3 v = vertex(face.vertices[k]);
            int16_t y1 = int16_t(scaled(v.y, ra.c) - scaled(v.z, ra.s));
            int16_t z1 = int16_t(scaled(v.y, ra.s) + scaled(v.z, ra.c));
            int16_t x2 = int16_t(scaled(v.x, rb.c) + scaled(z1, rb.s));
            int16_t z2 = int16_t(scaled(z1, rb.c) - scaled(v.x, rb.s));
            int16_t x3 = int16_t(scaled(x2, rc.c) - scaled(y1, rc.s));
            int16_t y3 = int16_t(scaled(x2, rc.s) + scaled(y1, rc.c));
            int16_t d = int16_t(z2 + kCameraDistance);
            depthSum = uint16_t(depthSum + d);
            PolygonPoint& p = frame.points[f][k];
            p.x = x3, p.y = y3, p.z = z2;
            p.screenX = int16_t(int32_t(x3) * kProjectionScale / d + kCentreX);
            p.screenY = int16_t(int32_t(y3) * kProjectionScale / d + kCentreY);
        }
        frame.records[f] = {uint16_t(depthSum / face.count), uint8_t(f)};
        ++frame.faces;
    }
}

void advance(Angles& angles) {
    auto step = [](uint16_t angle, int by) { return uint16_t(angle + by == display::kSineSteps ? 0 : angle + by); };
    angles.a = step(angles.a, 2);
    angles.b = step(angles.b, 1);
    angles.c = step(angles.c, 1);
}

void sortFaces(FaceRecord* records, int first, int last) {
    int i = first, j = last;
    uint16_t pivot = records[(first + last) / 2].depth;
    while (i <= j) {
        while (records[i].depth > pivot) ++i;
        while (records[j].depth < pivot) --j;
        if (i <= j) {
            std::swap(records[i], records[j]);
            ++i;
            --j;
        }
    }
    if (first < j) sortFaces(records, first, j);
    if (i < last) sortFaces(records, i, last);
}

void drawObject(const Angles& angles, const std::array<Texture, 5>& textures) {
    Frame frame;
    transform(angles, frame);
    sortFaces(frame.records.data(), 0, frame.faces - 1);
    std::array<PolygonPoint, kFaceVertices + 1> polygon;
    for (int r = 0; r < frame.faces; ++r) {
        int f = frame.records[r].face;
        const Face& face = kFaceList[f];
        int n = face.count;
        for (int k = 0; k < n; ++k) polygon[k] = frame.points[f][k];
        polygon[n] = polygon[0];
        const PolygonPoint &v0 = polygon[0], &v1 = polygon[1], &vLast = polygon[n - 1];
        Vector3 a{int16_t(v0.x - v1.x), int16_t(v0.y - v1.y), int16_t(v0.z - v1.z)};
        Vector3 b{int16_t(v0.x - vLast.x), int16_t(v0.y - vLast.y), int16_t(v0.z - vLast.z)};
        uint8_t low = uint8_t(face.attribute & 0xFF);
        if ((face.attribute & 0xFF00) == kTexturedFace) fillTexturedPolygon(polygon.data(), n, textures[low % kTextures], a, b);
        else fillFlatPolygon(polygon.data(), n, low);
    }
}

}  // namespace textured_cube

void texturedCube() {
    using namespace display;
    using namespace textured_cube;
    unchained::drawPage() = 0;
    unchained::setUnchainedMode();
    loadScenePicture("skv.d04");
    setDacBlock(scenePaletteTable());

    HeapArray<uint8_t> block = HeapArray<uint8_t>::allocate(kTextureBlockBytes);
    uint8_t* texels = block.data;
    unchained::writeRegister(unchained::kGraphicsIndex, unchained::kGcReadMapSelect, 0);  // plane 0
    for (uint32_t i = 0; i < kTextureBlockBytes; ++i) texels[i] = unchained::readVideo(uint16_t(i));
    std::array<Texture, kTextures> textures;
    for (int t = 0; t < kTextures; ++t) textures[t] = Texture{texels, uint16_t(64 * t), 10, 10};

    Angles angles;
    bool toggle = false;
    TickCounter& ticks = tickCounter();
    tickTimer().start(2);
    do {
        unchained::copyPageLatched(unchained::drawPage(), kBackgroundOffset);
        drawObject(angles, textures);
        unchained::showDrawPage();
        unchained::waitForVerticalRetrace();
        toggle = !toggle;
        if (toggle) advance(angles);
        endProgramOnKey();
    } while (ticks.frameTicks.load() <= kSceneTicks);

    setVideoMode(kGraphicsMode);
    block.free();
    tickTimer().stop();
}

}  // namespace scenes
