// The fixed-point sine table of the textured cube: 120 steps per turn, 16384 standing for 1.0,
// with the first quarter turn repeated after the end so that entry i + 30 is the cosine of
// step i without wrapping the index.
#pragma once

#include <array>
#include <cstdint>

namespace display {

inline constexpr int kSineSteps = 120;
inline constexpr int kSineEntries = 150;
inline constexpr int16_t kSineOne = 16384;
inline constexpr int kCosineOffset = 30;

// table[i] := offset + round(amplitude * sin(2 pi i / count)) for i < count, rounding half
// away from zero.
void buildSineTable(int16_t* table, uint16_t count, int16_t amplitude, int16_t offset);

// The start-up step: builds the 120 entries and repeats entries 0..29 after them.
void buildStartupSineTable();

// Read-only after start-up.
const std::array<int16_t, kSineEntries>& sineTable();

}  // namespace display
