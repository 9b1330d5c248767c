// The shared Palette: the colour table that the picture decoder fills and the picture
// rotozoom loads, 256 entries of red, green and blue (0..63 each) in entry order.
#pragma once

#include <array>
#include <cstdint>

namespace display {

using Palette = std::array<uint8_t, 768>;

// All black at the start of each program run.
Palette& sharedPalette();

}  // namespace display
