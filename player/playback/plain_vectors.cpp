#include "player/playback/plain_vectors.h"

#include "player/playback/table_row_vectors.h"

#include <type_traits>

namespace playback::vectors {

uint32_t plainRunBytes(uint32_t fixedStep, uint32_t fraction, uint32_t frames) {
    const uint32_t groups = (frames + 31) / 32;
    return ((fraction + (groups - 1) * 32 * fixedStep) >> 16) + 128;
}

#if SKV_TABLE_ROW_VECTORS

namespace {

// The bytes of the 32 frames from 16.16 position `at` on (zero-extended to words), picked
// from the 128 bytes from `at`'s byte on. `steps`: lane x step, and 16 x step more.
SKV_AVX512 inline __m512i groupBytes(const uint8_t* bytes, uint32_t at, __m512i steps, __m512i laterSteps) {
    const __m512i fraction = _mm512_set1_epi32(int32_t(at & 0xFFFF));
    const __m128i first = _mm512_cvtepi32_epi8(_mm512_srli_epi32(_mm512_add_epi32(fraction, steps), 16));
    const __m128i second = _mm512_cvtepi32_epi8(_mm512_srli_epi32(_mm512_add_epi32(fraction, laterSteps), 16));
    const __m512i index = _mm512_inserti32x4(_mm512_castsi128_si512(first), second, 1);
    const uint8_t* window = bytes + (at >> 16);
    const __m512i picked =
        _mm512_permutex2var_epi8(_mm512_loadu_si512(window), index, _mm512_loadu_si512(window + 64));
    return _mm512_cvtepu8_epi16(_mm512_castsi512_si256(picked));
}

template <bool Store, bool Negate>
SKV_AVX512 inline void put(int32_t* to, __m512i v) {
    if constexpr (Store) {
        _mm512_storeu_si512(to, Negate ? _mm512_sub_epi32(_mm512_setzero_si512(), v) : v);
    } else {
        const __m512i was = _mm512_loadu_si512(to);
        _mm512_storeu_si512(to, Negate ? _mm512_sub_epi32(was, v) : _mm512_add_epi32(was, v));
    }
}

// The same for the lanes of `lanes` only: a run's last frames when it ends inside a block.
template <bool Store, bool Negate>
SKV_AVX512 inline void putLanes(int32_t* to, __m512i v, __mmask16 lanes) {
    if constexpr (Store) {
        _mm512_mask_storeu_epi32(to, lanes, Negate ? _mm512_sub_epi32(_mm512_setzero_si512(), v) : v);
    } else {
        const __m512i was = _mm512_maskz_loadu_epi32(lanes, to);
        _mm512_mask_storeu_epi32(to, lanes, Negate ? _mm512_sub_epi32(was, v) : _mm512_add_epi32(was, v));
    }
}

// The lines between the table values `u` of 16 frames' bytes and `next` of the bytes after
// them, at the frames' 16-bit fractions: between() of the block routines.
SKV_AVX512 inline __m512i between(__m512i u, __m512i next, __m512i fractions) {
    const __m512i half = _mm512_srli_epi32(fractions, 1);
    return _mm512_add_epi32(u, _mm512_srai_epi32(_mm512_mullo_epi32(_mm512_sub_epi32(next, u), half), 15));
}

// The 32 frames of one side from group position `at` on: their table values, or with
// `Linear` the lines from them to those of the bytes after, as two sets of 16 values.
struct SideFrames {
    __m512i low, high;
};

template <bool Linear>
SKV_AVX512 inline SideFrames sideFrames(const TableRow& row, __m512i b, ByteQuarters q, __m512i next,
                                        ByteQuarters nextQ, __m512i lowFractions, __m512i highFractions) {
    const __m512i u = lookUp(row, b, q);
    if constexpr (!Linear) {
        return {lowWords(u), highWords(u)};
    } else {
        const __m512i v = lookUp(row, next, nextQ);
        return {between(lowWords(u), lowWords(v), lowFractions), between(highWords(u), highWords(v), highFractions)};
    }
}

// A group's first `count` frames (all 32 of them, or fewer when the run ends sooner) to one
// side. `Count`: an int, or a constant for the run's whole groups.
template <bool Store, bool Negate, typename Count>
SKV_AVX512 inline void putFrames(int32_t* to, SideFrames f, Count count) {
    if (count >= 32) {
        put<Store, Negate>(to, f.low);
        put<Store, Negate>(to + 16, f.high);
    } else if (count == 16) {
        put<Store, Negate>(to, f.low);
    } else if (count > 16) {
        put<Store, Negate>(to, f.low);
        putLanes<Store, Negate>(to + 16, f.high, __mmask16((1u << (count - 16)) - 1));
    } else {
        putLanes<Store, Negate>(to, f.low, __mmask16((1u << count) - 1));
    }
}

// A linear group whose 32 frames, with the bytes after theirs, lie within the 32 bytes from
// its first one (a step under about a byte, as most notes play): those 32 bytes' table
// values are looked up once, and each frame takes its value and the next one's from them.
struct Window {
    __m512i bytes;            // the 32 bytes, zero-extended to words
    ByteQuarters quarters;
    __m512i here, next;       // each frame's byte in the window, and the one after it
};

SKV_AVX512 inline Window windowOf(const uint8_t* bytes, uint32_t at, __m512i steps, __m512i laterSteps) {
    Window w;
    w.bytes = _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + (at >> 16))));
    w.quarters = quartersOf(w.bytes);
    const __m512i fraction = _mm512_set1_epi32(int32_t(at & 0xFFFF));
    const __m256i first = _mm512_cvtepi32_epi16(_mm512_srli_epi32(_mm512_add_epi32(fraction, steps), 16));
    const __m256i second = _mm512_cvtepi32_epi16(_mm512_srli_epi32(_mm512_add_epi32(fraction, laterSteps), 16));
    w.here = _mm512_inserti64x4(_mm512_castsi256_si512(first), second, 1);
    w.next = _mm512_add_epi16(w.here, _mm512_set1_epi16(1));
    return w;
}

SKV_AVX512 inline SideFrames windowFrames(const TableRow& row, const Window& w, __m512i lowFractions,
                                          __m512i highFractions) {
    const __m512i values = lookUp(row, w.bytes, w.quarters);
    const __m512i u = _mm512_permutexvar_epi16(w.here, values);
    const __m512i v = _mm512_permutexvar_epi16(w.next, values);
    return {between(lowWords(u), lowWords(v), lowFractions), between(highWords(u), highWords(v), highFractions)};
}

// The frames of a group to the sides by the layout.
template <PlainLayout Layout, bool Store, typename Count, typename Frames>
SKV_AVX512 inline void putGroup(int32_t* l, int32_t* r, Count count, Frames&& frames) {
    const SideFrames u = frames(false);
    if constexpr (Layout == PlainLayout::TwoSides) {
        putFrames<Store, false>(l, u, count);
        putFrames<Store, false>(r, frames(true), count);
    } else if constexpr (Layout == PlainLayout::Surround) {
        putFrames<Store, true>(l, u, count);
        putFrames<Store, false>(r, u, count);
    } else {
        putFrames<false, false>(l, u, count);
    }
}

template <PlainLayout Layout, bool Linear, bool Store>
SKV_AVX512 void plainRun(const uint8_t* bytes, uint32_t step, uint32_t fraction, int frames, const int16_t* left,
                         const int16_t* right, int32_t* l, int32_t* r) {
    const TableRow first = loadTableRow(left);
    // Only two sides read the second row.
    const TableRow second = Layout == PlainLayout::TwoSides ? loadTableRow(right) : first;
    const __m512i steps = _mm512_mullo_epi32(_mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                                             _mm512_set1_epi32(int32_t(step)));
    const __m512i laterSteps = _mm512_add_epi32(steps, _mm512_set1_epi32(int32_t(16 * step)));
    // The bytes after the frames' bytes, from the same window.
    const __m512i oneByte = _mm512_set1_epi32(0x10000);
    const __m512i nextSteps = _mm512_add_epi32(steps, oneByte);
    const __m512i laterNextSteps = _mm512_add_epi32(laterSteps, oneByte);
    const __m512i fractionBits = _mm512_set1_epi32(0xFFFF);
    uint32_t at = fraction;
    // The group of 32 frames from frame `f` on, its first `count` of them.
    const auto group = [&](int f, auto count) SKV_AVX512 {
        int32_t* const rightAt = Layout == PlainLayout::Mono ? r : r + f;  // mono has no right side (null)
        if constexpr (Linear) {
            const __m512i start = _mm512_set1_epi32(int32_t(at & 0xFFFF));
            const __m512i lowFractions = _mm512_and_si512(_mm512_add_epi32(start, steps), fractionBits);
            const __m512i highFractions = _mm512_and_si512(_mm512_add_epi32(start, laterSteps), fractionBits);
            // The last frame's byte and the one after it within the 32 bytes.
            if ((at & 0xFFFF) + 31 * step < (31u << 16)) {
                const Window w = windowOf(bytes, at, steps, laterSteps);
                putGroup<Layout, Store>(l + f, rightAt, count, [&](bool right) SKV_AVX512 {
                    return windowFrames(right ? second : first, w, lowFractions, highFractions);
                });
            } else {
                const __m512i b = groupBytes(bytes, at, steps, laterSteps);
                const __m512i next = groupBytes(bytes, at, nextSteps, laterNextSteps);
                const ByteQuarters q = quartersOf(b), nextQ = quartersOf(next);
                putGroup<Layout, Store>(l + f, rightAt, count, [&](bool right) SKV_AVX512 {
                    return sideFrames<true>(right ? second : first, b, q, next, nextQ, lowFractions, highFractions);
                });
            }
        } else {
            const __m512i b = groupBytes(bytes, at, steps, laterSteps);
            const ByteQuarters q = quartersOf(b);
            putGroup<Layout, Store>(l + f, rightAt, count, [&](bool right) SKV_AVX512 {
                return sideFrames<false>(right ? second : first, b, q, b, q, b, b);
            });
        }
        at += 32 * step;
    };
    int f = 0;
    for (; f + 32 <= frames; f += 32) group(f, std::integral_constant<int, 32>{});
    if (f < frames) group(f, frames - f);
}

template <bool Linear>
void mixRun(const uint8_t* bytes, uint32_t fixedStep, uint32_t fraction, int frames, const int16_t* left,
            const int16_t* right, PlainLayout layout, int32_t* l, int32_t* r, bool store) {
    switch (layout) {
    case PlainLayout::TwoSides:
        if (store) plainRun<PlainLayout::TwoSides, Linear, true>(bytes, fixedStep, fraction, frames, left, right, l, r);
        else plainRun<PlainLayout::TwoSides, Linear, false>(bytes, fixedStep, fraction, frames, left, right, l, r);
        break;
    case PlainLayout::Surround:
        if (store) plainRun<PlainLayout::Surround, Linear, true>(bytes, fixedStep, fraction, frames, left, right, l, r);
        else plainRun<PlainLayout::Surround, Linear, false>(bytes, fixedStep, fraction, frames, left, right, l, r);
        break;
    case PlainLayout::Mono:
        plainRun<PlainLayout::Mono, Linear, false>(bytes, fixedStep, fraction, frames, left, right, l, r);
        break;
    }
}

}  // namespace

void mixPlainRun(const uint8_t* bytes, uint32_t fixedStep, uint32_t fraction, int frames, const int16_t* left,
                 const int16_t* right, PlainLayout layout, bool linear, int32_t* l, int32_t* r, bool store) {
    if (linear) mixRun<true>(bytes, fixedStep, fraction, frames, left, right, layout, l, r, store);
    else mixRun<false>(bytes, fixedStep, fraction, frames, left, right, layout, l, r, store);
}

#else

void mixPlainRun(const uint8_t*, uint32_t, uint32_t, int, const int16_t*, const int16_t*, PlainLayout, bool, int32_t*,
                 int32_t*, bool) {}

#endif

}  // namespace playback::vectors
