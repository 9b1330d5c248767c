#include "player/playback/interpolation_vectors.h"

#include "player/playback/table_row_vectors.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define SKV_RAMP_VECTORS 1
#include <immintrin.h>
#endif

namespace playback::vectors {

float reciprocalOf(uint32_t part) { return float((1.0 / double(part)) * (1.0 + 1.0 / 1048576.0)); }

namespace {
uint32_t framesSince(uint32_t fraction, float reciprocal) {
    return uint32_t(int32_t(float(int32_t(fraction)) * reciprocal));
}
}  // namespace

uint32_t framesSince(uint32_t fraction, uint32_t part) { return framesSince(fraction, reciprocalOf(part)); }

#if SKV_RAMP_VECTORS

namespace {

#define AVX2 __attribute__((target("avx2")))

// Eight frames of one side: the values of their points and their steps, permuted from the
// window of points starting at the group's first point `w`.
AVX2 inline __m256i sideFrames(const int32_t* points, uint32_t w, __m256i local, __m256i t, __m256i factor) {
    const __m256i value = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(points + w));
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(points + w + 1));
    const __m256i step = _mm256_srai_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(next, value), factor), 12);
    return _mm256_add_epi32(_mm256_permutevar8x32_epi32(value, local),
                            _mm256_mullo_epi32(t, _mm256_permutevar8x32_epi32(step, local)));
}

// The same for the span's first group, whose frames before the first point follow the ramp
// the voice came with: its value is points[0], its step the given one, t the frame number.
AVX2 inline __m256i firstSideFrames(const int32_t* points, __m256i k, __m256i t, __m256i frames, __m256i factor,
                                    int32_t rampStep) {
    const __m256i value = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(points));
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(points + 1));
    __m256i step = _mm256_srai_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(next, value), factor), 12);
    step = _mm256_blend_epi32(step, _mm256_set1_epi32(rampStep), 0x01);
    const __m256i before = _mm256_cmpeq_epi32(k, _mm256_setzero_si256());
    t = _mm256_blendv_epi8(t, frames, before);
    return _mm256_add_epi32(_mm256_permutevar8x32_epi32(value, k),
                            _mm256_mullo_epi32(t, _mm256_permutevar8x32_epi32(step, k)));
}

AVX2 inline void addTo(int32_t* acc, __m256i v) {
    __m256i* a = reinterpret_cast<__m256i*>(acc);
    _mm256_storeu_si256(a, _mm256_add_epi32(_mm256_loadu_si256(a), v));
}

AVX2 inline void subtractFrom(int32_t* acc, __m256i v) {
    __m256i* a = reinterpret_cast<__m256i*>(acc);
    _mm256_storeu_si256(a, _mm256_sub_epi32(_mm256_loadu_si256(a), v));
}

AVX2 inline void storeTo(int32_t* acc, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(acc), v); }

// A group's frames to one side: all eight, or (unless `Whole`) the lanes of `present` only
// (a span's last frames when it ends inside a group), stored, added or (`Negate`) subtracted.
template <bool Store, bool Negate, bool Whole>
AVX2 inline void putEight(int32_t* to, __m256i v, __m256i present) {
    if constexpr (Whole) {
        if constexpr (Store) storeTo(to, Negate ? _mm256_sub_epi32(_mm256_setzero_si256(), v) : v);
        else if constexpr (Negate) subtractFrom(to, v);
        else addTo(to, v);
    } else if constexpr (Store) {
        _mm256_maskstore_epi32(to, present, Negate ? _mm256_sub_epi32(_mm256_setzero_si256(), v) : v);
    } else {
        const __m256i was = _mm256_maskload_epi32(to, present);
        _mm256_maskstore_epi32(to, present, Negate ? _mm256_sub_epi32(was, v) : _mm256_add_epi32(was, v));
    }
}

template <bool Store>
AVX2 void addInterleaved(const int32_t* left, const int32_t* right, int frames, int32_t* acc) {
    for (int f = 0; f < frames; f += 8) {
        const __m256i l = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(left + f));
        const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(right + f));
        const __m256i low = _mm256_unpacklo_epi32(l, r), high = _mm256_unpackhi_epi32(l, r);
        const __m256i first = _mm256_permute2x128_si256(low, high, 0x20);
        const __m256i second = _mm256_permute2x128_si256(low, high, 0x31);
        if constexpr (Store) {
            storeTo(acc + 2 * f, first);
            storeTo(acc + 2 * f + 8, second);
        } else {
            addTo(acc + 2 * f, first);
            addTo(acc + 2 * f + 8, second);
        }
    }
}

// Groups [g0, g1) of eight frames: mono frames to the accumulators, stereo ones to the left
// and right sides, each frame after frame; the lanes of `present` only unless `Whole`.
template <RampLayout Layout, bool Store, bool Whole>
AVX2 inline void expandGroups(const Channel& c, const RampPoints& points, int g0, int g1, __m256i present,
                              float reciprocalOfPart, int32_t* acc, int32_t* left, int32_t* right) {
    const uint32_t part = c.step >> 16;
    const uint32_t start = c.fraction >> 16;
    const __m256i factor = _mm256_set1_epi32(int32_t(c.interpolationFactor));
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i mask = _mm256_set1_epi32(0xFFFF);
    const __m256 reciprocal = _mm256_set1_ps(reciprocalOfPart);
    const __m256i groupStep = _mm256_set1_epi32(int32_t(8 * part));
    // 16.16 position of each frame: its point above, below the fraction that counts the
    // frames since that point.
    uint32_t groupPosition = start + uint32_t(8 * g0) * part;
    __m256i position = _mm256_add_epi32(_mm256_set1_epi32(int32_t(groupPosition)),
                                        _mm256_mullo_epi32(lanes, _mm256_set1_epi32(int32_t(part))));
    for (int g = g0; g < g1; ++g) {
        const __m256i k = _mm256_srli_epi32(position, 16);
        const __m256i since = _mm256_and_si256(position, mask);
        const __m256i t = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(since), reciprocal));
        const uint32_t w = groupPosition >> 16;
        __m256i l, r = _mm256_setzero_si256();
        if (w == 0) {
            const __m256i frames = _mm256_add_epi32(lanes, _mm256_set1_epi32(8 * g));
            l = firstSideFrames(points.left, k, t, frames, factor, c.leftRampStep);
            if constexpr (Layout == RampLayout::TwoSides)
                r = firstSideFrames(points.right, k, t, frames, factor, c.rightRampStep);
        } else {
            const __m256i local = _mm256_sub_epi32(k, _mm256_set1_epi32(int32_t(w)));
            l = sideFrames(points.left, w, local, t, factor);
            if constexpr (Layout == RampLayout::TwoSides) r = sideFrames(points.right, w, local, t, factor);
        }
        if constexpr (Layout == RampLayout::Mono) {
            putEight<false, false, Whole>(acc + 8 * g, l, present);
        } else if constexpr (Layout == RampLayout::Surround) {
            putEight<Store, true, Whole>(left + 8 * g, l, present);
            putEight<Store, false, Whole>(right + 8 * g, l, present);
        } else {
            putEight<Store, false, Whole>(left + 8 * g, l, present);
            putEight<Store, false, Whole>(right + 8 * g, r, present);
        }
        position = _mm256_add_epi32(position, groupStep);
        groupPosition += 8 * part;
    }
}

// The whole groups of eight, then the frames left in one group of fewer.
template <RampLayout Layout, bool Store>
AVX2 void expand(const Channel& c, const RampPoints& points, int frames, float reciprocalOfPart, int32_t* acc,
                 int32_t* left, int32_t* right) {
    const int whole = frames / 8;
    const __m256i all = _mm256_set1_epi32(-1);
    expandGroups<Layout, Store, true>(c, points, 0, whole, all, reciprocalOfPart, acc, left, right);
    if (frames % 8 == 0) return;
    const __m256i present = _mm256_cmpgt_epi32(_mm256_set1_epi32(frames % 8), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    expandGroups<Layout, Store, false>(c, points, whole, whole + 1, present, reciprocalOfPart, acc, left, right);
}

// The ramp of one side after the span: at the frame after its last, on the last point's
// segment (or on the ramp it came with when it reached no point).
void finishSide(const int32_t* points, uint32_t count, uint32_t since, float reciprocal, uint32_t factor,
                uint32_t frames, int32_t& ramp, int32_t& rampStep, int32_t& last) {
    if (count == 0) {
        ramp = int32_t(uint32_t(ramp) + frames * uint32_t(rampStep));
        return;
    }
    const int32_t value = points[count], next = points[count + 1];
    rampStep = int32_t(uint32_t(next - value) * factor) >> 12;
    ramp = int32_t(uint32_t(value) + framesSince(since, reciprocal) * uint32_t(rampStep));
    last = next;
}

// Sixteen frames of one side in AVX-512, as sideFrames and firstSideFrames compute eight.
SKV_AVX512 inline __m512i sideFrames16(const int32_t* points, uint32_t w, __m512i local, __m512i t, __m512i factor) {
    const __m512i value = _mm512_loadu_si512(points + w);
    const __m512i next = _mm512_loadu_si512(points + w + 1);
    const __m512i step = _mm512_srai_epi32(_mm512_mullo_epi32(_mm512_sub_epi32(next, value), factor), 12);
    return _mm512_add_epi32(_mm512_permutexvar_epi32(local, value),
                            _mm512_mullo_epi32(t, _mm512_permutexvar_epi32(local, step)));
}

SKV_AVX512 inline __m512i firstSideFrames16(const int32_t* points, __m512i k, __m512i t, __m512i frames,
                                            __m512i factor, int32_t rampStep) {
    const __m512i value = _mm512_loadu_si512(points);
    const __m512i next = _mm512_loadu_si512(points + 1);
    __m512i step = _mm512_srai_epi32(_mm512_mullo_epi32(_mm512_sub_epi32(next, value), factor), 12);
    step = _mm512_mask_blend_epi32(0x0001, step, _mm512_set1_epi32(rampStep));
    t = _mm512_mask_blend_epi32(_mm512_cmpeq_epi32_mask(k, _mm512_setzero_si512()), t, frames);
    return _mm512_add_epi32(_mm512_permutexvar_epi32(k, value), _mm512_mullo_epi32(t, _mm512_permutexvar_epi32(k, step)));
}

// Sixteen frames to one side, or (unless `Whole`) the lanes of `present` only (a span's last
// frames when it ends inside a group).
template <bool Store, bool Negate, bool Whole>
SKV_AVX512 inline void putSide(int32_t* to, __m512i v, __mmask16 present) {
    if constexpr (Whole) {
        if constexpr (Store) {
            _mm512_storeu_si512(to, Negate ? _mm512_sub_epi32(_mm512_setzero_si512(), v) : v);
        } else {
            const __m512i was = _mm512_loadu_si512(to);
            _mm512_storeu_si512(to, Negate ? _mm512_sub_epi32(was, v) : _mm512_add_epi32(was, v));
        }
    } else if constexpr (Store) {
        _mm512_mask_storeu_epi32(to, present, Negate ? _mm512_sub_epi32(_mm512_setzero_si512(), v) : v);
    } else {
        const __m512i was = _mm512_maskz_loadu_epi32(present, to);
        _mm512_mask_storeu_epi32(to, present, Negate ? _mm512_sub_epi32(was, v) : _mm512_add_epi32(was, v));
    }
}

// expandGroups, sixteen frames at a time.
template <RampLayout Layout, bool Store, bool Whole>
SKV_AVX512 inline void expandGroups16(const Channel& c, const RampPoints& points, int g0, int g1, __mmask16 present,
                                      float reciprocalOfPart, int32_t* acc, int32_t* left, int32_t* right) {
    const uint32_t part = c.step >> 16;
    const uint32_t start = c.fraction >> 16;
    const __m512i factor = _mm512_set1_epi32(int32_t(c.interpolationFactor));
    const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m512i mask = _mm512_set1_epi32(0xFFFF);
    const __m512 reciprocal = _mm512_set1_ps(reciprocalOfPart);
    const __m512i groupStep = _mm512_set1_epi32(int32_t(16 * part));
    uint32_t groupPosition = start + uint32_t(16 * g0) * part;
    __m512i position = _mm512_add_epi32(_mm512_set1_epi32(int32_t(groupPosition)),
                                        _mm512_mullo_epi32(lanes, _mm512_set1_epi32(int32_t(part))));
    for (int g = g0; g < g1; ++g) {
        const __m512i k = _mm512_srli_epi32(position, 16);
        const __m512i since = _mm512_and_si512(position, mask);
        const __m512i t = _mm512_cvttps_epi32(_mm512_mul_ps(_mm512_cvtepi32_ps(since), reciprocal));
        const uint32_t w = groupPosition >> 16;
        __m512i l, r = _mm512_setzero_si512();
        if (w == 0) {
            const __m512i frames = _mm512_add_epi32(lanes, _mm512_set1_epi32(16 * g));
            l = firstSideFrames16(points.left, k, t, frames, factor, c.leftRampStep);
            if constexpr (Layout == RampLayout::TwoSides)
                r = firstSideFrames16(points.right, k, t, frames, factor, c.rightRampStep);
        } else {
            const __m512i local = _mm512_sub_epi32(k, _mm512_set1_epi32(int32_t(w)));
            l = sideFrames16(points.left, w, local, t, factor);
            if constexpr (Layout == RampLayout::TwoSides) r = sideFrames16(points.right, w, local, t, factor);
        }
        if constexpr (Layout == RampLayout::Mono) {
            putSide<false, false, Whole>(acc + 16 * g, l, present);
        } else if constexpr (Layout == RampLayout::Surround) {
            putSide<Store, true, Whole>(left + 16 * g, l, present);
            putSide<Store, false, Whole>(right + 16 * g, l, present);
        } else {
            putSide<Store, false, Whole>(left + 16 * g, l, present);
            putSide<Store, false, Whole>(right + 16 * g, r, present);
        }
        position = _mm512_add_epi32(position, groupStep);
        groupPosition += 16 * part;
    }
}

template <RampLayout Layout, bool Store>
SKV_AVX512 void expand16(const Channel& c, const RampPoints& points, int frames, float reciprocalOfPart, int32_t* acc,
                         int32_t* left, int32_t* right) {
    const int whole = frames / 16;
    expandGroups16<Layout, Store, true>(c, points, 0, whole, 0xFFFF, reciprocalOfPart, acc, left, right);
    if (frames % 16 == 0) return;
    const __mmask16 present = __mmask16((1u << (frames % 16)) - 1);
    expandGroups16<Layout, Store, false>(c, points, whole, whole + 1, present, reciprocalOfPart, acc, left, right);
}

// The values of 32 points, or of the `count` ones left, to one side.
SKV_AVX512 inline void storePoints(int32_t* to, __m512i words) {
    _mm512_storeu_si512(to, lowWords(words));
    _mm512_storeu_si512(to + 16, highWords(words));
}

template <bool TwoSides>
SKV_AVX512 void pointValuesOf(const uint8_t* bytes, uint32_t count, const int16_t* left, const int16_t* right,
                              int32_t* l, int32_t* r) {
    const TableRow first = loadTableRow(left);
    TableRow second;
    if constexpr (TwoSides) second = loadTableRow(right);
    for (uint32_t k = 0; k < count; k += 32) {
        const __mmask32 present = count - k >= 32 ? ~__mmask32(0) : (__mmask32(1) << (count - k)) - 1;
        const __m512i b = _mm512_cvtepu8_epi16(_mm256_maskz_loadu_epi8(present, bytes + k));
        const ByteQuarters q = quartersOf(b);
        storePoints(l + k, lookUp(first, b, q));
        if constexpr (TwoSides) storePoints(r + k, lookUp(second, b, q));
    }
}

template <bool Accumulators>
SKV_AVX512 void clipSidesOf(const int32_t* left, const int32_t* right, const int32_t* acc, int frames,
                            int16_t* destination) {
    const __m512i firstFrames = _mm512_setr_epi32(0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    const __m512i laterFrames = _mm512_setr_epi32(8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
    for (int f = 0; f < frames; f += 16) {
        const __m512i l = _mm512_loadu_si512(left + f), r = _mm512_loadu_si512(right + f);
        __m512i first = _mm512_permutex2var_epi32(l, firstFrames, r);
        __m512i later = _mm512_permutex2var_epi32(l, laterFrames, r);
        if constexpr (Accumulators) {
            first = _mm512_add_epi32(first, _mm512_loadu_si512(acc + 2 * f));
            later = _mm512_add_epi32(later, _mm512_loadu_si512(acc + 2 * f + 16));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + 2 * f), _mm512_cvtsepi32_epi16(first));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + 2 * f + 16), _mm512_cvtsepi32_epi16(later));
    }
}

}  // namespace

void clipSides(const int32_t* left, const int32_t* right, const int32_t* acc, int frames, int16_t* destination) {
    if (acc != nullptr) clipSidesOf<true>(left, right, acc, frames, destination);
    else clipSidesOf<false>(left, right, acc, frames, destination);
}

void pointValues(const uint8_t* bytes, uint32_t count, const int16_t* left, const int16_t* right, int32_t* l,
                 int32_t* r, bool twoSides) {
    if (twoSides) pointValuesOf<true>(bytes, count, left, right, l, r);
    else pointValuesOf<false>(bytes, count, left, right, l, r);
}

void addSides(const int32_t* left, const int32_t* right, int frames, int32_t* acc, bool store) {
    if (store) addInterleaved<true>(left, right, frames, acc);
    else addInterleaved<false>(left, right, frames, acc);
}

namespace {

template <RampLayout Layout>
void expandAt(Level level, bool store, const Channel& c, const RampPoints& points, int frames, float reciprocal,
              int32_t* acc, int32_t* left, int32_t* right) {
    if (level >= Level::Avx512) {
        if (store) expand16<Layout, true>(c, points, frames, reciprocal, acc, left, right);
        else expand16<Layout, false>(c, points, frames, reciprocal, acc, left, right);
    } else {
        if (store) expand<Layout, true>(c, points, frames, reciprocal, acc, left, right);
        else expand<Layout, false>(c, points, frames, reciprocal, acc, left, right);
    }
}

}  // namespace

void expandRamps(Channel& c, const RampPoints& points, RampLayout layout, int frames, int32_t* acc, int32_t* left,
                 int32_t* right, bool store, Level level) {
    const uint32_t part = c.step >> 16;
    const float reciprocal = reciprocalOf(part);
    switch (layout) {
    case RampLayout::TwoSides:
        expandAt<RampLayout::TwoSides>(level, store, c, points, frames, reciprocal, acc, left, right);
        break;
    case RampLayout::Surround:
        expandAt<RampLayout::Surround>(level, store, c, points, frames, reciprocal, acc, left, right);
        break;
    case RampLayout::Mono: expandAt<RampLayout::Mono>(level, false, c, points, frames, reciprocal, acc, left, right); break;
    }
    const uint32_t since = ((c.fraction >> 16) + uint32_t(frames) * part) & 0xFFFF;
    finishSide(points.left, points.count, since, reciprocal, c.interpolationFactor, uint32_t(frames), c.leftRamp,
               c.leftRampStep, c.lastLeft);
    if (layout == RampLayout::TwoSides)
        finishSide(points.right, points.count, since, reciprocal, c.interpolationFactor, uint32_t(frames), c.rightRamp,
                   c.rightRampStep, c.lastRight);
    c.fraction += uint32_t(frames) * (c.step & 0xFFFF0000u);
}

#else

void pointValues(const uint8_t*, uint32_t, const int16_t*, const int16_t*, int32_t*, int32_t*, bool) {}
void addSides(const int32_t*, const int32_t*, int, int32_t*, bool) {}
void clipSides(const int32_t*, const int32_t*, const int32_t*, int, int16_t*) {}
void expandRamps(Channel&, const RampPoints&, RampLayout, int, int32_t*, int32_t*, int32_t*, bool, Level) {}

#endif

}  // namespace playback::vectors
