// The shaded cube's geometry, polygon fill and fire smear.
#pragma once

#include "display/tick_timer.h"

#include <array>
#include <cstdint>

namespace scenes::shaded_cube {

inline constexpr int kVertices = 8, kFaces = 6, kPathLength = 123;

struct ScreenVertex {
    int16_t column, row, shade;
};

struct Face {
    int16_t vertex[4];
    int16_t depthSum;  // of the four shades, filled every frame
};

struct Point {
    double x, y, z;
};

// One filled polygon's span per screen row: the outermost columns the edges reached and the
// shades there, in 1/128 units.
struct EdgeTable {
    std::array<int16_t, 200> leftColumn, rightColumn, leftShade, rightShade;
};

// Where the block is and how it moves, from the scene's entry to its exit.
struct Motion {
    std::array<Point, kVertices> model;
    std::array<ScreenVertex, kVertices> screen{};
    std::array<Face, kFaces> faces;
    std::array<uint8_t, kPathLength> pathColumn, pathRow;
    int16_t centreColumn = 400, centreRow = 100;  // the block enters from beyond the right edge
    int16_t depthOffset = -300;
    int16_t pathIndex = 0;
    bool pathMode = false;

    Motion();
};

// One frame's motion: reads the frame tick count once, moves the centre and depth, rotates
// and projects the vertices, clears the frame tick count and sorts the faces farthest first.
void update(Motion& m, display::TickCounter& ticks);

// Decreasing depth sum, the records moved whole.
void sortFaces(Face* faces, int low, int high);

// True when the face's first three corners turn clockwise on screen, towards the viewer.
bool facesViewer(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c);

// Fills the quadrilateral a, b, c, d with shades interpolated from its corners. A row is
// filled from its left column to one before its right column, each pixel one byte to the
// left of its column.
void fillQuadrilateral(uint8_t* frame, EdgeTable& edges, const ScreenVertex& a, const ScreenVertex& b,
                       const ScreenVertex& c, const ScreenVertex& d);

// Draws the faces in their sorted order, those turned away skipped.
void drawFaces(uint8_t* frame, EdgeTable& edges, const Motion& m);

// The fire: each byte becomes the average of the one above (already smeared) and the three
// below, bytes beyond the buffer counting as 0; then the top two and bottom two rows (and the
// last byte of row 197) are cleared.
void smear(uint8_t* frame);

}  // namespace scenes::shaded_cube
