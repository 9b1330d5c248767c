#include "player/playback/output_filter.h"

#include <algorithm>

namespace playback {

void fittedFilter(int16_t* values, int count, bool stereo, FittedFilterHistory& history) {
    const int sides = stereo ? 2 : 1;
    for (int side = 0; side < sides; ++side) {
        int32_t x[5];
        for (int k = 0; k < 4; ++k) x[k] = history.inputs[side][k];
        for (int i = side; i < count; i += sides) {
            x[4] = values[i];
            int32_t sum = 128;
            for (int k = 0; k < 5; ++k) sum += kFittedFilterTaps[size_t(k)] * x[k];
            values[i] = int16_t(std::clamp(sum >> 8, -32768, 32767));
            for (int k = 0; k < 4; ++k) x[k] = x[k + 1];
        }
        for (int k = 0; k < 4; ++k) history.inputs[side][k] = int16_t(x[k]);
    }
}

}  // namespace playback
