// The textured cube's geometry, open to tests: the object, its integer rotation and
// projection, the depth sort of its faces and the drawing of one frame into the draw page.
#pragma once

#include "scenes/polygon_fill.h"

#include <array>
#include <cstdint>

namespace scenes::textured_cube {

inline constexpr int kVertices = 8;
inline constexpr int kFaces = 6;
inline constexpr int kFaceVertices = 4;
inline constexpr int16_t kCameraDistance = 700;
inline constexpr uint16_t kTexturedFace = 0xFF00;  // high byte: textured; low byte: texture

struct Face {
    uint16_t attribute;  // 0 ends the list
    uint8_t count;
    std::array<uint8_t, kFaceVertices> vertices;
};

struct Angles {
    uint16_t a = 0, b = 0, c = 0;  // sine table steps, 0..119
};

struct FaceRecord {
    uint16_t depth = 0;  // average of z + 700 over the face's vertices
    uint8_t face = 0;
};

// One frame's work tables: per face and vertex, the rotated and the projected point.
struct Frame {
    std::array<std::array<PolygonPoint, kFaceVertices>, kFaces> points{};
    std::array<FaceRecord, kFaces> records{};
    int faces = 0;
};

Vector3 vertex(int k);
const std::array<Face, kFaces + 1>& faceList();

// One turn step: A by 2, B and C by 1, each back to 0 on reaching 120.
void advance(Angles& angles);
// Needs the sine table of the start-up.
void transform(const Angles& angles, Frame& frame);
// Farthest first, by unsigned average depth.
void sortFaces(FaceRecord* records, int first, int last);
// Transform, sort and fill, into the draw page of the unchained mode.
void drawObject(const Angles& angles, const std::array<Texture, 5>& textures);

}  // namespace scenes::textured_cube
