// Two particle swirls and a burst of square outlines, each drawn into a buffer that is never
// cleared but blurred once a frame, so everything leaves soft, fading trails.
#include "scenes/blurred_swirls_and_squares.h"

#include "display/display_access.h"
#include "display/random_generator.h"
#include "display/tick_timer.h"
#include "scenes/heap_block.h"
#include "scenes/scenes.h"

#include <array>
#include <cmath>
#include <cstring>

namespace scenes {

namespace blurred_swirls {

namespace {

constexpr int32_t kWidth = 320, kHeight = 200;
constexpr int32_t kFrameSize = int32_t(display::kFrameBufferSize);

int16_t rounded(double x) { return int16_t(std::round(x)); }

// The four-neighbour average of byte p, reading bytes outside the buffer as 0.
inline uint8_t neighbourAverage(const uint8_t* buffer, int32_t size, int32_t p) {
    auto at = [&](int32_t q) -> int { return q >= 0 && q < size ? buffer[q] : 0; };
    return uint8_t((at(p - 1) + at(p - kWidth) + at(p + kWidth) + at(p + 1)) / 4);
}

void blurRow(uint8_t* buffer, int32_t size, int32_t y, int32_t columns) {
    int32_t first = kWidth * y;
    bool inside = first - kWidth >= 0 && first + columns + kWidth < size;
    if (inside) {
        for (int32_t p = first; p < first + columns; ++p)
            buffer[p] = uint8_t((buffer[p - 1] + buffer[p - kWidth] + buffer[p + kWidth] + buffer[p + 1]) / 4);
    } else {
        for (int32_t p = first; p < first + columns; ++p) buffer[p] = neighbourAverage(buffer, size, p);
    }
}

void applyRadiusRule(Particle& p) {
    if (p.r == 0) p.k = 1;
    if (p.r == kMaxRadius) p.k = -1;
}

void runSwirl(bool second) {
    using namespace display;
    TickCounter& ticks = tickCounter();
    if (!second) setSwirlPalette();
    auto frame = HeapArray<uint8_t>::allocate(kFrameBufferSize);
    std::memset(frame.data, 0, kFrameBufferSize);
    std::array<Particle, kParticles> particles;
    for (Particle& p : particles) {
        p.r = int16_t(randomBelow(kMaxRadius));
        p.k = 1;
        p.b = randomBelow(second ? 600 : 500) / 100.0;
        p.a = 0;
    }
    tickTimer().start(2);

    do {
        drawParticles(frame.data, particles.data(), second);
        if (second) {
            blurRowsDownwards(frame.data);
        } else {
            blurRowsUpwards(frame.data);
            std::memset(frame.data, 0, 5 * kWidth);
            std::memset(frame.data + 195 * kWidth, 0, 5 * kWidth);
        }
        presentFrameBuffer(frame.data);
        endProgramOnKey();
    } while (ticks.frameTicks.load() <= kSubSceneTicks);

    if (second) tickTimer().stop();
    frame.free();
}

void runSquareBurst() {
    using namespace display;
    TickCounter& ticks = tickCounter();
    // The heap hands the block out zeroed: the burst starts from black.
    auto block = HeapArray<uint8_t>::allocate(kBurstBlockSize);
    std::array<BurstSquare, kSquares> squares;
    for (int k = 0; k < kSquares; ++k) squares[k] = BurstSquare{0, 0, 1 + k * 0.2, k * 0.1};
    tickTimer().start(1);

    do {
        uint16_t t = uint16_t(ticks.frameTicks.load());
        drawBurstSquares(block.data, squares.data(), t / 2);
        ticks.frameTicks.store(0);
        blurBurst(block.data);
        presentFrameBuffer(block.data);
        endProgramOnKey();
    } while (ticks.sceneTicks.load() <= kSubSceneTicks);

    block.free();
    tickTimer().stop();
}

}  // namespace

void setSwirlPalette() {
    for (int i = 0; i < 128; ++i) {
        display::setPaletteEntry(uint8_t(i), 0, 0, uint8_t(i / 2));
        // Blue written as 127 - i / 2; the colour table keeps its low 6 bits.
        display::setPaletteEntry(uint8_t(128 + i), uint8_t(i / 2), uint8_t(i / 4), uint8_t(127 - i / 2));
    }
}

void drawParticles(uint8_t* frame, Particle* particles, bool second) {
    for (int i = 0; i < kParticles; ++i) {
        Particle& p = particles[i];
        int16_t c = rounded(std::cos(p.a) * 60);
        int16_t s = rounded(std::sin(p.a) * 60);
        int16_t x = rounded(std::sin(p.b) * c + p.r);
        int16_t y = rounded(std::sin(p.b) * s + p.r);
        plotParticlePoint(frame, x, y, uint8_t(display::randomBelow(255)));

        p.b += second ? 0.001 : 0.05;
        p.a += second ? 0.16 : 0.5;
        p.r = int16_t(p.r + p.k);
        applyRadiusRule(p);
        // Exact comparisons on purpose: A, stepping by 0.5 from 0 in the first swirl, meets
        // 6.5 and wraps; the other sums never meet their constants and grow on.
        if (p.b == 6.9) p.b = 0;
        if (p.a == 6.4) p.a = 0;

        x = rounded(std::cos(p.b) * (p.r * 1.5));
        y = rounded(std::sin(p.b) * (p.r * 1.5));
        plotParticlePoint(frame, x, y, 255);

        if (second) {
            p.b += 0.2;
            p.a += p.k;
        } else {
            p.b += 0.005;
            p.r = int16_t(p.r + p.k);
        }
        applyRadiusRule(p);
        if (p.b == 6.4) p.b = 0;
        if (p.a == 6.5) p.a = 0;
    }
}

void plotParticlePoint(uint8_t* frame, int16_t x, int16_t y, uint8_t colour) {
    int column = x + 160, row = y + 100;
    uint16_t address = uint16_t(kWidth * row + column);
    if (address >= display::kFrameBufferSize) return;
    frame[address] = colour;
    if (row > 199 || row < 0 || column > 319 || column < 0) frame[address] = 0;
}

void blurRowsUpwards(uint8_t* frame) {
    for (int32_t y = kHeight - 1; y >= 0; --y) blurRow(frame, kFrameSize, y, kWidth);
}

void blurRowsDownwards(uint8_t* frame) {
    for (int32_t y = 0; y < kHeight; ++y) blurRow(frame, kFrameSize, y, kWidth);
}

void blurBurst(uint8_t* block) {
    for (int32_t y = 0; y < kHeight; ++y) blurRow(block, int32_t(kBurstBlockSize), y, kWidth + 1);
}

void drawBurstOutline(uint8_t* block, int16_t row, int16_t column, int size, uint8_t colour) {
    auto plot = [&](int r, int c) {
        uint16_t address = uint16_t(kWidth * r + c);
        if (address < kBurstBlockSize) block[address] = colour;
    };
    for (int c = column; c <= column + size; ++c) plot(row, c);
    for (int r = row; r <= row + size; ++r) plot(r, column + size);
    for (int c = column; c <= column + size; ++c) plot(row + size, c);
    for (int r = row; r <= row + size; ++r) plot(r, column);
}

void drawBurstSquares(uint8_t* block, BurstSquare* squares, int steps) {
    for (int k = 0; k < kSquares; ++k) {
        BurstSquare& s = squares[k];
        s.a += steps * 0.2;
        s.b += steps * 0.1;
        s.row = rounded(std::cos(s.a) * display::randomBelow(100));
        s.column = rounded(std::sin(s.b) * display::randomBelow(220));
        drawBurstOutline(block, s.row, s.column, k + 5, uint8_t(32 + 4 * k));
    }
}

}  // namespace blurred_swirls

void blurredSwirlsAndSquares() {
    blurred_swirls::runSwirl(false);
    blurred_swirls::runSwirl(true);
    blurred_swirls::runSquareBurst();
    display::tickTimer().stop();
}

}  // namespace scenes
