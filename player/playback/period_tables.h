// The periods and frequencies notes play at, as the trackers resolve them: ProTracker's
// periods for each MOD finetune, FastTracker 2's Amiga-mode periods in sixteenths of a
// semitone, and the linear mode's frequency from its exact formula. Every table is made at
// compile time from its formula; the few entries where a tracker's own table departs from
// the formula are named where they are made.
//
// Periods here are in quarters of a MOD period (the unit of the player's period table and of
// XM Amiga periods): MOD period 428 is 1712.
#pragma once

#include <array>
#include <cstdint>

namespace playback::periods {

// ---- Compile-time arithmetic --------------------------------------------------------------

// 2^x for x in [-1, 1], by the exponential series (exact to the last bit of a double there).
constexpr double exp2Series(double x) {
    const double y = x * 0.693147180559945309417232121458176568;
    double term = 1.0, sum = 1.0;
    for (int n = 1; n < 40; ++n) {
        term *= y / n;
        sum += term;
    }
    return sum;
}

constexpr int64_t roundToInteger(double v) { return v < 0 ? -int64_t(-v + 0.5) : int64_t(v + 0.5); }

// ---- ProTracker ---------------------------------------------------------------------------

// ProTracker's periods at finetune 0, C-1 to B-3: the table it took over from the
// Soundtracker, which is no rounding of one formula (D-1 762 where 856 x 2^(-2/12) is 762.6).
inline constexpr std::array<uint16_t, 36> kProTrackerPeriods = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113,
};

// ProTracker's first octave (C-1 to B-1) at finetune -8..7 (eighths of a semitone). Finetune 0
// is the table above and -8 the same a semitone lower (907 before it); the others are
// 856 x 2^(-(8 k + f) / 96) rounded, but for three entries ProTracker's tables hold one lower
// or higher: f -7 F#-1 636 (636.66), f +1 E-1 674 (674.52), f +4 A-1 495 (494.49).
constexpr uint16_t proTrackerFirstOctave(int finetune, int k) {
    if (finetune == 0) return kProTrackerPeriods[size_t(k)];
    if (finetune == -8) return k == 0 ? 907 : kProTrackerPeriods[size_t(k - 1)];
    if (finetune == -7 && k == 6) return 636;
    if (finetune == 1 && k == 4) return 674;
    if (finetune == 4 && k == 9) return 495;
    return uint16_t(roundToInteger(856.0 * exp2Series(-(8.0 * k + finetune) / 96.0)));
}

using FirstOctaves = std::array<std::array<uint16_t, 12>, 16>;  // [finetune + 8][semitone]

constexpr FirstOctaves makeProTrackerFirstOctaves() {
    FirstOctaves t{};
    for (int f = -8; f < 8; ++f)
        for (int k = 0; k < 12; ++k) t[size_t(f + 8)][size_t(k)] = proTrackerFirstOctave(f, k);
    return t;
}
inline constexpr FirstOctaves kProTrackerFirstOctaves = makeProTrackerFirstOctaves();
static_assert(kProTrackerFirstOctaves[8 + 7][0] == 814 && kProTrackerFirstOctaves[8 + 7][11] == 431);
static_assert(kProTrackerFirstOctaves[8 + 1][0] == 850 && kProTrackerFirstOctaves[8 - 1][0] == 862);
static_assert(kProTrackerFirstOctaves[8 - 7][5] == 675 && kProTrackerFirstOctaves[8 + 3][11] == 444);

// The MOD period (quarter periods) of note index n (C-1 is 36) at a finetune of -8..7.
// Finetune 0 plays ProTracker's three octaves, each octave beyond them halving (truncated)
// or doubling. The other finetunes halve their first octave in quarter periods, truncated:
// ProTracker's own second and third octaves of them are rounded again each (190.5 there is
// 190 or 191), which players of today do not follow. A note of the three octaves goes no
// higher than period 113, ProTracker's highest (B-3 at the finetunes above 0; openmpt123
// plays them so), the octaves beyond them as they are.
constexpr uint16_t modNotePeriod(int note, int finetune) {
    const int octave = note / 12, k = note % 12;
    uint32_t quarters;
    if (finetune == 0) {
        const int t = octave - 3;  // ProTracker's octave 1 is the player's octave 3
        uint32_t period = t < 0    ? uint32_t(kProTrackerPeriods[size_t(k)]) << -t
                          : t <= 2 ? kProTrackerPeriods[size_t(12 * t + k)]
                                   : uint32_t(kProTrackerPeriods[size_t(24 + k)]) >> (t - 2);
        quarters = 4 * period;
    } else {
        quarters = (uint32_t(kProTrackerFirstOctaves[size_t(finetune + 8)][size_t(k)]) << 5) >> octave;
    }
    if (note >= 36 && note < 72 && quarters < 4 * 113) quarters = 4 * 113;
    return uint16_t(quarters < 28 ? 28 : quarters);  // at most 907 << 5
}
static_assert(modNotePeriod(48, 0) == 1712 && modNotePeriod(62, 0) == 760 && modNotePeriod(83, 0) == 224);
static_assert(modNotePeriod(71, 7) == 452 && modNotePeriod(71, 1) == 452 && modNotePeriod(70, 7) == 457);
static_assert(modNotePeriod(48, -8) == 1814 && modNotePeriod(60, -8) == 907 && modNotePeriod(72, 3) == 419);

// ---- FastTracker 2, Amiga frequencies ---------------------------------------------------------

// FastTracker 2 resolves a finetune in sixteenths of a semitone (finetune >> 3). Its table
// for one octave holds, from one semitone below C to B and fifteen sixteenths, every eighth
// as ProTracker's negative finetunes have it (F#-1 one eighth up is 636, E-1 one eighth up
// 675, where ProTracker's finetune +1 has 637 and 674), and each sixteenth between two
// eighths as their mean; the last sixteenth repeats the one before it.
constexpr uint16_t fastTrackerEighth(int i) {  // i = 0..103, 0 is C-1 eight eighths down
    if (i < 8) return proTrackerFirstOctave(i - 8, 0);
    const int k = (i - 8) / 8, e = (i - 8) % 8;
    if (e == 0) return kProTrackerPeriods[size_t(k)];
    if (k < 11) return proTrackerFirstOctave(e - 8, k + 1);
    return proTrackerFirstOctave(e - 8, 0) >> 1;
}

inline constexpr int kAmigaSixteenths = 208;

constexpr std::array<uint16_t, kAmigaSixteenths> makeFastTrackerAmigaPeriods() {
    std::array<uint16_t, kAmigaSixteenths> t{};  // quarter periods of octave 0
    for (int j = 0; j < kAmigaSixteenths; j += 2) t[size_t(j)] = uint16_t(32 * fastTrackerEighth(j / 2));
    for (int j = 1; j < kAmigaSixteenths - 1; j += 2) t[size_t(j)] = uint16_t((t[size_t(j - 1)] + t[size_t(j + 1)]) / 2);
    t[kAmigaSixteenths - 1] = t[kAmigaSixteenths - 2];
    return t;
}
inline constexpr std::array<uint16_t, kAmigaSixteenths> kFastTrackerAmigaPeriods = makeFastTrackerAmigaPeriods();
static_assert(kFastTrackerAmigaPeriods[16] == 27392 && kFastTrackerAmigaPeriods[0] == 29024);
static_assert(kFastTrackerAmigaPeriods[15] == 27488 && kFastTrackerAmigaPeriods[207] == 13792);

// The sixteenths of a semitone an XM finetune (-128..127) stands for: -16..15.
constexpr int finetuneSixteenths(int8_t finetune) { return finetune >> 3; }

// The XM Amiga-mode period (quarter periods) of note index n (C-4 is 48, relative note
// included) at a finetune: the octave-0 table entry shifted down by the octave, truncated
// (C-0 below finetune 0 lies above the period table's C-0, up to 29024 at -128).
constexpr uint16_t xmAmigaNotePeriod(int note, int8_t finetune) {
    const int octave = note / 12, k = note % 12;
    uint32_t period = uint32_t(kFastTrackerAmigaPeriods[size_t(16 * k + finetuneSixteenths(finetune) + 16)]) >> octave;
    return uint16_t(period < 28 ? 28 : period);
}
static_assert(xmAmigaNotePeriod(48, 0) == 1712 && xmAmigaNotePeriod(48, -1) == 1718 && xmAmigaNotePeriod(48, 127) == 1622);
static_assert(xmAmigaNotePeriod(48, -128) == 1814 && xmAmigaNotePeriod(95, 0) == 113);
static_assert(xmAmigaNotePeriod(0, -128) == 29024 && xmAmigaNotePeriod(0, -1) == 27488);

// ---- Linear frequencies -------------------------------------------------------------------

// The frequency of linear period x (7680 - 64 x note - 4 x sixteenths of finetune) is
// 8363 x 2^((4608 - x) / 768) Hz. One octave of it at x = 0..767, in Hz x 65536, rounded;
// a lower octave is the same shifted.
constexpr std::array<uint64_t, 768> makeLinearOctave() {
    std::array<uint64_t, 768> t{};
    for (int r = 0; r < 768; ++r) t[size_t(r)] = uint64_t(roundToInteger(8363.0 * 64.0 * 65536.0 * exp2Series(-r / 768.0)));
    return t;
}
inline constexpr std::array<uint64_t, 768> kLinearOctave = makeLinearOctave();
static_assert(kLinearOctave[0] == 8363ull * 64 * 65536);

// Hz x 65536 of linear period x (at most one octave above period 0 and ten below it).
constexpr uint64_t linearPeriodFrequency(int32_t x) {
    const int32_t octave = x >= 0 ? x / 768 : -1;
    const uint64_t value = kLinearOctave[size_t(x - 768 * octave)];
    return octave >= 0 ? value >> octave : value << -octave;
}
static_assert(linearPeriodFrequency(4608) == 8363ull * 65536);

}  // namespace playback::periods
