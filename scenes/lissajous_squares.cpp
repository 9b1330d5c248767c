// Fifty-five square outlines chasing each other along a Lissajous path, the phase offsets
// between them reset from one of eight parameter sets at every stretch.
#include "display/display_access.h"
#include "display/tick_timer.h"
#include "scenes/heap_block.h"
#include "scenes/scenes.h"

#include <cmath>
#include <cstring>

namespace scenes {

namespace {

constexpr int kSquares = 55;

struct Square {
    int16_t row, column;
    double a, b;
};

struct ParameterSet {
    double r1, r2;
};

constexpr ParameterSet kSets[9] = {
    {0, 0}, {0.05, 0.1}, {0.08, 0.1}, {0.2, 0.1}, {0.2, 0.2}, {0.2, 0.3}, {0.05, 0.05}, {0.1, 0.03}, {0.3, 0.1},
};

struct Stretch {
    int32_t threshold;  // the change comes when the scene tick count exceeds this
    int nextSet;
};

constexpr Stretch kStretches[9] = {
    {450, 1}, {360, 2}, {360, 6}, {360, 7}, {460, 8}, {220, 4}, {190, 3}, {190, 5}, {190, 1},
};
constexpr int32_t kLastStretchTicks = 190;

// Slightly above 2.4, so that the exact halves k / 2.4 = n + 0.5 round down.
constexpr double kColourDivisor = 2.4 + 1.5e-12;

int16_t roundHalfAway(double x) { return int16_t(std::round(x)); }

void loadSet(Square* squares, int set) {
    for (int k = 0; k < kSquares; ++k) {
        squares[k].a = 1 + k * kSets[set].r1;
        squares[k].b = k * kSets[set].r2;
    }
}

void drawOutline(uint8_t* frame, int row, int column, int size, uint8_t colour) {
    for (int c = column; c <= column + size; ++c) frame[320 * row + c] = colour;
    for (int r = row; r <= row + size; ++r) frame[320 * r + column + size] = colour;
    for (int c = column; c <= column + size; ++c) frame[320 * (row + size) + c] = colour;
    for (int r = row; r <= row + size; ++r) frame[320 * r + column] = colour;
}

}  // namespace

void lissajousSquares() {
    using namespace display;
    TickCounter& ticks = tickCounter();

    setVideoMode(kGraphicsMode);
    auto squareList = HeapArray<Square>::allocate(kSquares);
    auto frame = HeapArray<uint8_t>::allocate(kFrameBufferSize);
    Square* squares = squareList.data;
    loadSet(squares, 3);
    tickTimer().start(1);
    int phase = 0;

    for (;;) {
        std::memset(frame.data, 0, kFrameBufferSize);
        for (int p = 0; p <= 8; ++p) {
            if (ticks.sceneTicks.load() > kStretches[p].threshold && phase == p) {
                loadSet(squares, kStretches[p].nextSet);
                tickTimer().start(1);
                ++phase;
            }
        }
        int n = ticks.frameTicks.load() / 2;
        if (n < 1) n = 1;
        for (int k = 0; k < kSquares; ++k) {
            Square& s = squares[k];
            s.a += n * 0.2;
            s.b += n * 0.1;
            s.row = int16_t(roundHalfAway(std::cos(s.a) * 65) + 75);
            s.column = int16_t(roundHalfAway(std::sin(s.b) * 70) + 140);
            uint8_t colour = uint8_t(32 + roundHalfAway(k / kColourDivisor));
            drawOutline(frame.data, s.row, s.column, k + 5, colour);
        }
        ticks.frameTicks.store(0);
        presentFrameBuffer(frame.data);
        endProgramOnKey();
        if (ticks.sceneTicks.load() >= kLastStretchTicks && phase == 9) break;
    }

    frame.free();
    squareList.free();
    tickTimer().stop();
}

}  // namespace scenes
