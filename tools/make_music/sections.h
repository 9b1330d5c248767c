// The sections of the form, each written as one Sheet, and what they share: the house styles
// of the parts, the drum grooves and a few helpers.
#pragma once

#include "music.h"
#include "parts.h"
#include "sheet.h"

namespace make_music {

// Order positions the sections need to know (jumps name them).
struct FormOrders {
    int returnA = 0;  // the build's jump target
    int themeA = 0;   // where a looping player goes back to after the last chord
};

Sheet introSection();
Sheet themeASection(bool isReturn);
Sheet themeBSection(bool isReturn);
Sheet breakSection();
Sheet buildSection(const FormOrders& orders);
Sheet outroSection();
Sheet finalSection(const FormOrders& orders);

namespace style {

inline constexpr int kPadLowest = 45, kPadHighest = 64;  // A3..E5
inline constexpr int kBassLowest = 26;                   // D2
inline constexpr int kSubLowest = 24;                    // C2
inline constexpr int kArpLowest = 57;                    // A4
inline constexpr int kPluckLowest = 40;                  // E3
inline constexpr int kBellLowest = 57;                   // A4

PadStyle pad(int volume = 32);
MelodyStyle lead(int volume = 56);
MelodyStyle bell(int volume = 34);
RhythmStyle bass(int volume = 40);
RhythmStyle pluck(int volume = 50);

}  // namespace style

namespace groove {

extern const DrumBar kFour, kFourFill, kFourTomFill, kBroken, kBrokenFill, kBrokenRoll, kSwing, kSwingKick;

}  // namespace groove

// Drums for `bars` bars from `firstBar`: the groove, with `fill` as every `fillEvery`-th bar,
// and a crash on the first bar.
void drumBars(Sheet& sheet, int firstBar, int bars, const DrumBar& groove, const DrumBar* fill, int fillEvery,
              const DrumLevels& levels = {});

// The chords of `count` bars from `firstBar`, counted from that bar.
std::vector<ChordSpan> bars(const std::vector<ChordSpan>& chords, int firstBar, int count);

inline constexpr int barRow(int bar) { return bar * kRowsPerBar; }

// A noise riser on the effects channel: rising pitch and volume over `rows` rows.
void riser(Sheet& sheet, int row, int rows, int note, uint8_t slide);

}  // namespace make_music
