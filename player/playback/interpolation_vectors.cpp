#include "player/playback/interpolation_vectors.h"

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

// Mono frames go to the accumulators; stereo ones to the left and right sides, each frame
// after frame.
template <RampLayout Layout, bool Store>
AVX2 void expand(const Channel& c, const RampPoints& points, int blocks, float reciprocalOfPart, int32_t* acc,
                 int32_t* left, int32_t* right) {
    const uint32_t part = c.step >> 16;
    const uint32_t start = c.fraction >> 16;
    const __m256i factor = _mm256_set1_epi32(int32_t(c.interpolationFactor));
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i mask = _mm256_set1_epi32(0xFFFF);
    const __m256 reciprocal = _mm256_set1_ps(reciprocalOfPart);
    const __m256i groupStep = _mm256_set1_epi32(int32_t(8 * part));
    // 16.16 position of each frame: its point above, below the fraction that counts the
    // frames since that point.
    __m256i position = _mm256_add_epi32(_mm256_set1_epi32(int32_t(start)),
                                        _mm256_mullo_epi32(lanes, _mm256_set1_epi32(int32_t(part))));
    uint32_t groupPosition = start;
    const int groups = 2 * blocks;
    for (int g = 0; g < groups; ++g) {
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
            addTo(acc + 8 * g, l);
        } else if constexpr (Layout == RampLayout::Surround && Store) {
            storeTo(left + 8 * g, _mm256_sub_epi32(_mm256_setzero_si256(), l));
            storeTo(right + 8 * g, l);
        } else if constexpr (Layout == RampLayout::Surround) {
            subtractFrom(left + 8 * g, l);
            addTo(right + 8 * g, l);
        } else if constexpr (Store) {
            storeTo(left + 8 * g, l);
            storeTo(right + 8 * g, r);
        } else {
            addTo(left + 8 * g, l);
            addTo(right + 8 * g, r);
        }
        position = _mm256_add_epi32(position, groupStep);
        groupPosition += 8 * part;
    }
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

}  // namespace

void addSides(const int32_t* left, const int32_t* right, int frames, int32_t* acc, bool store) {
    if (store) addInterleaved<true>(left, right, frames, acc);
    else addInterleaved<false>(left, right, frames, acc);
}

void expandRamps(Channel& c, const RampPoints& points, RampLayout layout, int blocks, int32_t* acc, int32_t* left,
                 int32_t* right, bool store) {
    const uint32_t part = c.step >> 16;
    const float reciprocal = reciprocalOf(part);
    switch (layout) {
    case RampLayout::TwoSides:
        if (store) expand<RampLayout::TwoSides, true>(c, points, blocks, reciprocal, acc, left, right);
        else expand<RampLayout::TwoSides, false>(c, points, blocks, reciprocal, acc, left, right);
        break;
    case RampLayout::Surround:
        if (store) expand<RampLayout::Surround, true>(c, points, blocks, reciprocal, acc, left, right);
        else expand<RampLayout::Surround, false>(c, points, blocks, reciprocal, acc, left, right);
        break;
    case RampLayout::Mono: expand<RampLayout::Mono, false>(c, points, blocks, reciprocal, acc, left, right); break;
    }
    const uint32_t frames = 16u * uint32_t(blocks);
    const uint32_t since = ((c.fraction >> 16) + frames * part) & 0xFFFF;
    finishSide(points.left, points.count, since, reciprocal, c.interpolationFactor, frames, c.leftRamp, c.leftRampStep,
               c.lastLeft);
    if (layout == RampLayout::TwoSides)
        finishSide(points.right, points.count, since, reciprocal, c.interpolationFactor, frames, c.rightRamp,
                   c.rightRampStep, c.lastRight);
    c.fraction += frames * (c.step & 0xFFFF0000u);
}

#else

void addSides(const int32_t*, const int32_t*, int, int32_t*, bool) {}
void expandRamps(Channel&, const RampPoints&, RampLayout, int, int32_t*, int32_t*, int32_t*, bool) {}

#endif

}  // namespace playback::vectors
