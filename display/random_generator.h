// The program's one pseudo-random stream, shared by the scenes in the order they run.
#pragma once

#include <cstdint>

namespace display {

class RandomGenerator {
public:
    // 0 <= result < n, for n >= 1.
    uint16_t below(uint16_t n) {
        seed = seed * 134775813u + 1u;
        return uint16_t((uint64_t(seed) * n) >> 32);
    }
    // Seeds from the DOS time of day: hours * 256 + minutes in the low half, seconds * 256 +
    // hundredths in the high half.
    void seedFromClock();

    uint32_t seed = 0;
};

RandomGenerator& randomGenerator();
inline uint16_t randomBelow(uint16_t n) { return randomGenerator().below(n); }

}  // namespace display
