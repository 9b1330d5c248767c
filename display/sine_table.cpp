#include "display/sine_table.h"

#include <cmath>
#include <numbers>

namespace display {

namespace {
// The same values in every program run, so one table serves every machine.
std::array<int16_t, kSineEntries> table{};
}  // namespace

void buildSineTable(int16_t* out, uint16_t count, int16_t amplitude, int16_t offset) {
    for (uint16_t i = 0; i < count; ++i) {
        // 2i times pi, then divided by the count, before the sine is taken.
        double angle = 2.0 * i * std::numbers::pi / count;
        out[i] = int16_t(offset + std::lround(amplitude * std::sin(angle)));
    }
}

void buildStartupSineTable() {
    buildSineTable(table.data(), kSineSteps, kSineOne, 0);
    for (int i = 0; i < kSineEntries - kSineSteps; ++i) table[kSineSteps + i] = table[i];
}

const std::array<int16_t, kSineEntries>& sineTable() { return table; }

}  // namespace display
