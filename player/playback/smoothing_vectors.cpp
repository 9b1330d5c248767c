#include "player/playback/smoothing_vectors.h"


#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define SKV_SMOOTHING_VECTORS 1
#include <immintrin.h>
#endif

namespace playback::vectors {

#if SKV_SMOOTHING_VECTORS

namespace {

#define AVX2 __attribute__((target("avx2")))

// Eight frames of left and right values (x1 .. x8 of each side) from the y before them;
// leaves the last y of both sides in every pair of `y`.
AVX2 inline void stereoGroup(int16_t* at, __m256i& y) {
    const __m256i raw = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i weightsLow = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
    const __m256i weightsHigh = _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
    __m256i low = _mm256_sllv_epi32(_mm256_cvtepi16_epi32(_mm256_castsi256_si128(raw)), weightsLow);
    __m256i high = _mm256_sllv_epi32(_mm256_cvtepi16_epi32(_mm256_extracti128_si256(raw, 1)), weightsHigh);
    // Prefix sums over the frames of each side.
    low = _mm256_add_epi32(low, _mm256_slli_si256(low, 8));
    high = _mm256_add_epi32(high, _mm256_slli_si256(high, 8));
    const __m256i zero = _mm256_setzero_si256();
    low = _mm256_add_epi32(low, _mm256_blend_epi32(zero, _mm256_permute4x64_epi64(low, 0x55), 0xF0));
    high = _mm256_add_epi32(high, _mm256_blend_epi32(zero, _mm256_permute4x64_epi64(high, 0x55), 0xF0));
    high = _mm256_add_epi32(high, _mm256_permute4x64_epi64(low, 0xFF));
    const __m256i outLow = _mm256_srav_epi32(_mm256_add_epi32(y, low), _mm256_add_epi32(weightsLow, _mm256_set1_epi32(1)));
    const __m256i outHigh =
        _mm256_srav_epi32(_mm256_add_epi32(y, high), _mm256_add_epi32(weightsHigh, _mm256_set1_epi32(1)));
    y = _mm256_permute4x64_epi64(outHigh, 0xFF);
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(outLow, outHigh), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), packed);
}

// Eight values of one side; leaves the last y in every lane of `y`.
AVX2 inline void monoGroup(int16_t* at, __m256i& y) {
    const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m256i weights = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i x = _mm256_sllv_epi32(_mm256_cvtepi16_epi32(raw), weights);
    x = _mm256_add_epi32(x, _mm256_slli_si256(x, 4));
    x = _mm256_add_epi32(x, _mm256_slli_si256(x, 8));
    const __m256i zero = _mm256_setzero_si256();
    x = _mm256_add_epi32(x, _mm256_blend_epi32(zero, _mm256_permutevar8x32_epi32(x, _mm256_set1_epi32(3)), 0xF0));
    const __m256i out = _mm256_srav_epi32(_mm256_add_epi32(y, x), _mm256_add_epi32(weights, _mm256_set1_epi32(1)));
    y = _mm256_permutevar8x32_epi32(out, _mm256_set1_epi32(7));
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(out, out), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm256_castsi256_si128(packed));
}

AVX2 void pass(int16_t* values, int count, const int16_t* previous, bool stereo) {
    int i = 0;
    int32_t left = previous[0], right = stereo ? previous[1] : 0;
    if (stereo) {
        __m256i y = _mm256_setr_epi32(left, right, left, right, left, right, left, right);
        for (; i + 16 <= count; i += 16) stereoGroup(values + i, y);
        left = _mm256_extract_epi32(y, 0);
        right = _mm256_extract_epi32(y, 1);
        for (; i + 1 < count; i += 2) {
            left = (left + values[i]) >> 1;
            values[i] = int16_t(left);
            right = (right + values[i + 1]) >> 1;
            values[i + 1] = int16_t(right);
        }
        if (i < count) values[i] = int16_t((left + values[i]) >> 1);
        return;
    }
    __m256i y = _mm256_set1_epi32(left);
    for (; i + 8 <= count; i += 8) monoGroup(values + i, y);
    left = _mm256_extract_epi32(y, 0);
    for (; i < count; ++i) {
        left = (left + values[i]) >> 1;
        values[i] = int16_t(left);
    }
}

}  // namespace

bool smoothPass(int16_t* values, int count, const int16_t* previous, bool stereo, Level level) {
    if (level < Level::Avx2) return false;
    pass(values, count, previous, stereo);
    return true;
}

#else

bool smoothPass(int16_t*, int, const int16_t*, bool, Level) { return false; }

#endif

}  // namespace playback::vectors
