#include "player/playback/output_filter.h"

#include <algorithm>
#include <cstring>

namespace playback {

namespace {

// Values filtered per pass: the pass's inputs, with the four before them per side, sit in one
// stack buffer so that each output reads its five inputs at fixed distances and the loop
// vectorises (the file is built with the compiler's vectoriser on: player/CMakeLists.txt).
constexpr int kChunk = 1024;

template <int kSides>
[[gnu::always_inline]] inline void filterPass(const int16_t* x, int16_t* out, int n) {
    for (int i = 0; i < n; ++i) {
        const int32_t sum = 128 + kFittedFilterTaps[0] * x[i] + kFittedFilterTaps[1] * x[i + kSides] +
                            kFittedFilterTaps[2] * x[i + 2 * kSides] + kFittedFilterTaps[3] * x[i + 3 * kSides] +
                            kFittedFilterTaps[4] * x[i + 4 * kSides];
        const int32_t y = sum >> 8;
        out[i] = int16_t(y < -32768 ? -32768 : y > 32767 ? 32767 : y);
    }
}

// On x86-64 the passes are built twice, for AVX2 and for the processor's base, and the loader
// picks one by the processor it runs on.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define SKV_FILTER_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define SKV_FILTER_CLONES
#endif

SKV_FILTER_CLONES void filterStereo(const int16_t* x, int16_t* out, int n) { filterPass<2>(x, out, n); }
SKV_FILTER_CLONES void filterMono(const int16_t* x, int16_t* out, int n) { filterPass<1>(x, out, n); }

}  // namespace

void fittedFilter(int16_t* values, int count, bool stereo, FittedFilterHistory& history) {
    const int sides = stereo ? 2 : 1;
    const int lead = 4 * sides;
    int16_t x[kChunk + 8];
    for (int k = 0; k < 4; ++k)
        for (int side = 0; side < sides; ++side) x[k * sides + side] = history.inputs[side][k];
    for (int start = 0; start < count;) {
        const int n = std::min(kChunk, count - start);
        std::memcpy(x + lead, values + start, size_t(n) * sizeof(int16_t));
        if (stereo) filterStereo(x, values + start, n);
        else filterMono(x, values + start, n);
        // The last four frames' inputs lead the next pass.
        std::memmove(x, x + n, size_t(lead) * sizeof(int16_t));
        start += n;
    }
    for (int k = 0; k < 4; ++k)
        for (int side = 0; side < sides; ++side) history.inputs[side][k] = x[k * sides + side];
}

}  // namespace playback
