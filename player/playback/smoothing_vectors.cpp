#include "player/playback/smoothing_vectors.h"

#include "player/playback/table_row_vectors.h"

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
    // The next y from the whole group's sum: only an addition and a shift wait for y.
    y = _mm256_srai_epi32(_mm256_add_epi32(y, _mm256_permute4x64_epi64(high, 0xFF)), 8);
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
    y = _mm256_srai_epi32(_mm256_add_epi32(y, _mm256_permutevar8x32_epi32(x, _mm256_set1_epi32(7))), 8);
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(out, out), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm256_castsi256_si128(packed));
}

// Eight frames of left and right values in AVX-512, one register of both sides.
SKV_AVX512 inline void stereoGroup16(int16_t* at, __m512i& y) {
    const __m512i weights = _mm512_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7);
    const __m512i zero = _mm512_setzero_si512();
    __m512i x = _mm512_sllv_epi32(_mm512_cvtepi16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at))),
                                  weights);
    // Prefix sums over the frames of each side: one, two and four frames back.
    x = _mm512_add_epi32(x, _mm512_alignr_epi32(x, zero, 14));
    x = _mm512_add_epi32(x, _mm512_alignr_epi32(x, zero, 12));
    x = _mm512_add_epi32(x, _mm512_alignr_epi32(x, zero, 8));
    const __m512i out = _mm512_srav_epi32(_mm512_add_epi32(y, x), _mm512_add_epi32(weights, _mm512_set1_epi32(1)));
    const __m512i last = _mm512_setr_epi32(14, 15, 14, 15, 14, 15, 14, 15, 14, 15, 14, 15, 14, 15, 14, 15);
    y = _mm512_srai_epi32(_mm512_add_epi32(y, _mm512_permutexvar_epi32(last, x)), 8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), _mm512_cvtsepi32_epi16(out));
}

// Sixteen values of one side in AVX-512, as two groups of eight, so that the weighted sums
// stay within 32 bits.
SKV_AVX512 inline void monoGroup16(int16_t* at, __m512i& y) {
    const __m512i weights = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7);
    const __m512i zero = _mm512_setzero_si512();
    __m512i x = _mm512_sllv_epi32(_mm512_cvtepi16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at))),
                                  weights);
    // Prefix sums within each group.
    x = _mm512_add_epi32(x, _mm512_maskz_alignr_epi32(0xFEFE, x, zero, 15));
    x = _mm512_add_epi32(x, _mm512_maskz_alignr_epi32(0xFCFC, x, zero, 14));
    x = _mm512_add_epi32(x, _mm512_maskz_alignr_epi32(0xF0F0, x, zero, 12));
    const __m512i shifts = _mm512_add_epi32(weights, _mm512_set1_epi32(1));
    // The first group from y, the second from the y after the first.
    const __m512i middle = _mm512_srai_epi32(_mm512_add_epi32(y, _mm512_permutexvar_epi32(_mm512_set1_epi32(7), x)), 8);
    const __m512i from = _mm512_mask_blend_epi32(0xFF00, y, middle);
    const __m512i out = _mm512_srav_epi32(_mm512_add_epi32(from, x), shifts);
    y = _mm512_srai_epi32(_mm512_add_epi32(middle, _mm512_permutexvar_epi32(_mm512_set1_epi32(15), x)), 8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), _mm512_cvtsepi32_epi16(out));
}

// The groups of sixteen values from the start; returns the values done and leaves the
// last y of each side.
SKV_AVX512 int pass16(int16_t* values, int count, int32_t& left, int32_t& right, bool stereo) {
    int i = 0;
    __m512i y = stereo ? _mm512_setr_epi32(left, right, left, right, left, right, left, right, left, right, left,
                                           right, left, right, left, right)
                       : _mm512_set1_epi32(left);
    if (stereo)
        for (; i + 16 <= count; i += 16) stereoGroup16(values + i, y);
    else
        for (; i + 16 <= count; i += 16) monoGroup16(values + i, y);
    const __m128i ends = _mm512_castsi512_si128(y);
    left = _mm_cvtsi128_si32(ends);
    if (stereo) right = _mm_extract_epi32(ends, 1);
    return i;
}

AVX2 void pass(int16_t* values, int count, const int16_t* previous, bool stereo, Level level) {
    int i = 0;
    int32_t left = previous[0], right = stereo ? previous[1] : 0;
    if (level >= Level::Avx512) i = pass16(values, count, left, right, stereo);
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
    pass(values, count, previous, stereo, level);
    return true;
}

#else

bool smoothPass(int16_t*, int, const int16_t*, bool, Level) { return false; }

#endif

}  // namespace playback::vectors
