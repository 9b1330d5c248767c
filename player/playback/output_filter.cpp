#include "player/playback/output_filter.h"

#include "player/playback/vector_level.h"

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

void filterStereo(const int16_t* x, int16_t* out, int n) { filterPass<2>(x, out, n); }
void filterMono(const int16_t* x, int16_t* out, int n) { filterPass<1>(x, out, n); }

// On x86-64 the passes are built a second time for AVX2, taken when the processor has it.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define SKV_FILTER_AVX2 1
__attribute__((target("avx2"))) void filterStereoAvx2(const int16_t* x, int16_t* out, int n) {
    filterPass<2>(x, out, n);
}
__attribute__((target("avx2"))) void filterMonoAvx2(const int16_t* x, int16_t* out, int n) {
    filterPass<1>(x, out, n);
}
#endif

void filter(const int16_t* x, int16_t* out, int n, bool stereo, bool avx2) {
#if SKV_FILTER_AVX2
    if (avx2) {
        if (stereo) filterStereoAvx2(x, out, n);
        else filterMonoAvx2(x, out, n);
        return;
    }
#endif
    (void)avx2;
    if (stereo) filterStereo(x, out, n);
    else filterMono(x, out, n);
}

}  // namespace

void fittedFilter(int16_t* values, int count, bool stereo, FittedFilterHistory& history) {
    const int sides = stereo ? 2 : 1;
    const int lead = 4 * sides;
    const bool avx2 = vectors::processorLevel() >= vectors::Level::Avx2;
    int16_t x[kChunk + 8];
    for (int k = 0; k < 4; ++k)
        for (int side = 0; side < sides; ++side) x[k * sides + side] = history.inputs[side][k];
    for (int start = 0; start < count;) {
        const int n = std::min(kChunk, count - start);
        std::memcpy(x + lead, values + start, size_t(n) * sizeof(int16_t));
        filter(x, values + start, n, stereo, avx2);
        // The last four frames' inputs lead the next pass.
        std::memmove(x, x + n, size_t(lead) * sizeof(int16_t));
        start += n;
    }
    for (int k = 0; k < 4; ++k)
        for (int side = 0; side < sides; ++side) history.inputs[side][k] = x[k * sides + side];
}

}  // namespace playback
