// The smoothing filter y = (y + x) >> 1 in AVX2 and AVX-512, eight values of a side at a
// time. Halving twice rounds down as halving once by four does, so after j values
// y(j) = (y(0) + x(1) + 2 x(2) + ... + 2^(j-1) x(j)) >> j: the weighted sums come from
// prefix additions that do not wait for y, and only one addition and shift per eight values
// carries y on. The results are those of the plain filter, to the bit.
#pragma once

#include "player/playback/vector_level.h"

#include <cstdint>

namespace playback::vectors {

// One pass over `values` 16-bit values (interleaved left and right when stereo), starting
// from the value(s) before them. False below vector level Avx2 (nothing is done).
bool smoothPass(int16_t* values, int count, const int16_t* previous, bool stereo, Level level);

}  // namespace playback::vectors
