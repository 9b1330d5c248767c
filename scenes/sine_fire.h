// The sine fire's field, tables and per-frame steps, open to the tests and benchmarks.
#pragma once

#include <array>
#include <cstdint>

namespace scenes::sine_fire {

inline constexpr uint32_t kWidth = 320;
inline constexpr uint32_t kSeedRow = 200;                  // below the screen, never shown
inline constexpr uint32_t kFieldSize = kWidth * 201;       // screen rows 0..199 and the seed row
inline constexpr int32_t kLineStartTicks = 1000, kEndTicks = 2500;

struct WaveTables {
    std::array<uint8_t, 256> w1;  // 125..175
    std::array<int8_t, 256> w2;   // -25..25
    std::array<int8_t, 256> w3;   // -25..25
};

struct WavePhases {
    int p1 = 0, p2 = 25, p3 = 100;  // each 0..254
};

WaveTables buildWaveTables();
// The four 64-entry ramps: dark blue, red, orange to yellow, pale yellow.
void setFirePalette();

// Rows 200 and 199 get 0, 255 or 254 in every byte: 640 draws from the shared generator.
void seedRows(uint8_t* field);
// The wavy line at full heat through the 16-bit address (rows past the seed row wrap to the
// top of the screen); then the phases scroll.
void drawLine(uint8_t* field, uint8_t* curve, const WaveTables& tables, WavePhases& phases);
// Every byte of rows 198 up to 1 (columns 1..319) becomes the average of the three below it
// and the one above it, less one in the rows from 150 down.
void rise(uint8_t* field);
// The two bottom screen rows are always black.
void clearBottomRows(uint8_t* field);

}  // namespace scenes::sine_fire
