// A fire rising from a random seed row below the screen, and after a while a wavy line of
// three scrolling sines burning into it.
#include "scenes/sine_fire.h"

#include "display/display_access.h"
#include "display/random_generator.h"
#include "display/tick_timer.h"
#include "scenes/heap_block.h"
#include "scenes/scenes.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace scenes {

namespace sine_fire {

WaveTables buildWaveTables() {
    constexpr double pi = std::numbers::pi;
    WaveTables t{};
    for (int i = 0; i < 256; ++i) {
        t.w1[i] = uint8_t(std::round(25 * std::sin(2 * pi * i / 255)) + 150);
        t.w2[i] = int8_t(std::round(25 * std::cos(6 * pi * i / 255)));
        t.w3[i] = int8_t(std::round(25 * std::sin(6 * pi * i / 255)));
    }
    return t;
}

void setFirePalette() {
    using display::setPaletteEntry;
    for (int i = 0; i < 64; ++i) {
        setPaletteEntry(uint8_t(i), 0, 0, uint8_t(i / 6));
        setPaletteEntry(uint8_t(64 + i), uint8_t(i), 0, uint8_t((63 - i) / 4));
        setPaletteEntry(uint8_t(128 + i), 63, uint8_t(i), uint8_t(i / 2));
        // Written as i + 50: the colour table keeps the low 6 bits, so the hottest entries
        // wrap to a pale yellow on purpose.
        setPaletteEntry(uint8_t(192 + i), 63, 63, uint8_t(i + 50));
    }
}

void seedRows(uint8_t* field) {
    for (uint32_t row : {kSeedRow, kSeedRow - 1})
        for (uint32_t x = 0; x < kWidth; ++x) field[kWidth * row + x] = uint8_t(display::randomBelow(3) * 255);
}

void drawLine(uint8_t* field, uint8_t* curve, const WaveTables& t, WavePhases& p) {
    for (int x = 1; x < int(kWidth); ++x) {
        curve[x] = uint8_t(t.w1[(x + p.p1) % 255] + t.w2[(x + p.p2) % 255] + t.w3[(x + p.p3) % 255]);
        uint16_t address = uint16_t(kWidth * curve[x] + x);
        if (address < kFieldSize) field[address] = 255;
    }
    p.p1 = (p.p1 + 1) % 255;
    p.p2 = (p.p2 + 254) % 255;
    p.p3 = (p.p3 + 254) % 255;
}

void rise(uint8_t* field) {
    for (int y = 198; y >= 1; --y) {
        int cooling = y / 150;
        uint8_t* b = field + kWidth * y;
        for (int x = 1; x < int(kWidth); ++x) {
            int v = (b[x + 319] + b[x + 320] + b[x + 321] + b[x - 320]) / 4 - cooling;
            b[x] = uint8_t(v < 0 ? 0 : v);
        }
    }
}

void clearBottomRows(uint8_t* field) { std::memset(field + kWidth * 198, 0, 2 * kWidth); }

}  // namespace sine_fire

void sineFire() {
    using namespace display;
    using namespace sine_fire;
    TickCounter& ticks = tickCounter();

    auto field = HeapArray<uint8_t>::allocate(kFieldSize);
    auto curve = HeapArray<uint8_t>::allocate(kWidth);
    const WaveTables tables = buildWaveTables();
    std::memset(curve.data, 0, kWidth);
    setFirePalette();
    WavePhases phases;
    std::memset(field.data, 0, kFieldSize);
    tickTimer().start(2);

    do {
        seedRows(field.data);
        if (ticks.frameTicks.load() > kLineStartTicks) drawLine(field.data, curve.data, tables, phases);
        rise(field.data);
        clearBottomRows(field.data);
        presentFrameBuffer(field.data);
        endProgramOnKey();
    } while (ticks.frameTicks.load() <= kEndTicks);

    field.free();
    curve.free();
    tickTimer().stop();
}

}  // namespace scenes
