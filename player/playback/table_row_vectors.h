// A row of the volume table (256 signed 16-bit values, one volume) held in eight AVX-512
// registers, and the table values of 32 sample bytes looked up in it at once: each register
// pair answers the bytes of its 64 values by a word permutation, and bits 6 and 7 of the
// byte choose among the four answers.
#pragma once

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define SKV_TABLE_ROW_VECTORS 1
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ < 13
// GCC 12 takes the undefined vectors inside its own AVX-512 intrinsics for uninitialised
// values (its bug 105593); the warnings are about the compiler's header, not this code.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#include <immintrin.h>

#include <cstdint>

#define SKV_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi")))

namespace playback::vectors {

struct TableRow {
    __m512i part[8];
};

SKV_AVX512 inline TableRow loadTableRow(const int16_t* row) {
    TableRow t;
    for (int i = 0; i < 8; ++i) t.part[i] = _mm512_loadu_si512(row + 32 * i);
    return t;
}

// Which of the four answers each of 32 bytes (zero-extended to words) takes.
struct ByteQuarters {
    __mmask32 bit6, bit7;
};

SKV_AVX512 inline ByteQuarters quartersOf(__m512i bytes) {
    return {_mm512_test_epi16_mask(bytes, _mm512_set1_epi16(64)), _mm512_test_epi16_mask(bytes, _mm512_set1_epi16(128))};
}

// The row's values of 32 bytes (zero-extended to words), as 32 words.
SKV_AVX512 inline __m512i lookUp(const TableRow& t, __m512i bytes, ByteQuarters q) {
    const __m512i a = _mm512_permutex2var_epi16(t.part[0], bytes, t.part[1]);
    const __m512i b = _mm512_permutex2var_epi16(t.part[2], bytes, t.part[3]);
    const __m512i c = _mm512_permutex2var_epi16(t.part[4], bytes, t.part[5]);
    const __m512i d = _mm512_permutex2var_epi16(t.part[6], bytes, t.part[7]);
    return _mm512_mask_blend_epi16(q.bit7, _mm512_mask_blend_epi16(q.bit6, a, b), _mm512_mask_blend_epi16(q.bit6, c, d));
}

// Words 0..15 and 16..31 of `words`, sign-extended to 32 bits.
SKV_AVX512 inline __m512i lowWords(__m512i words) { return _mm512_cvtepi16_epi32(_mm512_castsi512_si256(words)); }
SKV_AVX512 inline __m512i highWords(__m512i words) { return _mm512_cvtepi16_epi32(_mm512_extracti64x4_epi64(words, 1)); }

}  // namespace playback::vectors

#endif
