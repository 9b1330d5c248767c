/*
 * Supplies the presets and helpers that the section writers share: part styles by value, drum
 * grooves as one string per lane, and functions that lay drums, chord excerpts and risers onto a
 * Sheet. Sections pick a style and a groove, cut the chords they need with bars, and pass them on
 * to the part writers. Bar numbers count from the start of the section and become rows through
 * barRow.
 */
#include "sections.h"

namespace make_music {

namespace style {

// Returned by value, so a caller can change its own copy, as finalSection does when it turns
// release off.
PadStyle pad(int volume) {
    PadStyle s;
    s.instrument = kPad;
    s.volume = volume;
    s.lowest = kPadLowest;
    s.highest = kPadHighest;
    // The outer two voices sit equally far, 0x38, from the middle one at 0x80.
    s.pans = {0x48, 0x80, 0xB8};
    return s;
}

MelodyStyle lead(int volume) {
    MelodyStyle s;
    s.instrument = kLeadSynth;
    s.volume = volume;
    s.vibrato = 0x52;
    return s;
}

MelodyStyle bell(int volume) {
    MelodyStyle s;
    s.instrument = kBellSynth;
    s.volume = volume;
    s.accent = 8;
    return s;
}

RhythmStyle bass(int volume) {
    RhythmStyle s;
    s.instrument = kBassSynth;
    s.lowest = kBassLowest;
    s.volume = volume;
    return s;
}

RhythmStyle pluck(int volume) {
    RhythmStyle s;
    s.instrument = kPluck;
    s.lowest = kPluckLowest;
    s.volume = volume;
    return s;
}

}  // namespace style

namespace groove {

// Lanes: kick, snare, hats, percussion (see DrumBar).
const DrumBar kFour{"x...x...x...x...", "....C.......C...", "xcOoxcOoxcOoxcOo", ""};
const DrumBar kFourFill{"x...x...x...x.x.", "....C...x.x.xxrR", "xoOoxoOoxoOo", ""};
const DrumBar kFourTomFill{"x...x...x...x...", "....C.......C...", "xoOoxoOoxo", "..........1.2.34"};
const DrumBar kBroken{"x.....x...x.....", "....X.......X..o", "x.xOx.x.x.xOx.xo", ""};
const DrumBar kBrokenFill{"x.....x...x.....", "....X...........", "x.xOx.x.", "........11223344"};
const DrumBar kBrokenRoll{"x.....x.........", "....X...xxxxRRRR", "x.xOx.x.", ""};
const DrumBar kSwing{"", "........C.......", "x.o.x.o.x.o.x.o.", ""};
const DrumBar kSwingKick{"x.......x.....x.", "........C.....o.", "x.o.x.o.x.o.x.od", ""};

}  // namespace groove

void drumBars(Sheet& sheet, int firstBar, int count, const DrumBar& groove, const DrumBar* fill, int fillEvery,
              const DrumLevels& levels) {
    for (int b = firstBar; b < firstBar + count; ++b) {
        // Counting starts at firstBar: with fillEvery 8, the eighth bar is the fill. A null fill
        // skips the modulo, which lets callers pass 0 for fillEvery. The bar is a copy because the
        // first one is changed below.
        DrumBar bar = (fill && (b - firstBar + 1) % fillEvery == 0) ? *fill : groove;
        if (b == firstBar) {
            // An empty lane has no step 0 to write to, so it is padded with '.' to a full bar
            // first. The crash then replaces whatever stood on that step.
            bar.percussion.resize(kRowsPerBar, '.');
            bar.percussion[0] = 'Z';
        }
        writeDrumBar(sheet, barRow(b), bar, levels);
    }
}

// Chords are chosen by their starting row. One that began before firstBar is left out even if it
// still sounds there, and one that runs past the end keeps its full length. For bars 4 to 7, a
// chord at row 80 moves to row 16.
std::vector<ChordSpan> bars(const std::vector<ChordSpan>& chords, int firstBar, int count) {
    std::vector<ChordSpan> out;
    int from = barRow(firstBar), to = barRow(firstBar + count);
    for (ChordSpan s : chords) {
        if (s.row < from || s.row >= to) continue;
        s.row -= from;
        out.push_back(s);
    }
    return out;
}

void riser(Sheet& sheet, int row, int rows, int note, uint8_t slide) {
    // The volume climbs one step a row up to 40 at most.
    sheet.note(row, kEffects, note, kNoiseSweep, 4);
    for (int k = 0; k < rows; ++k) {
        // Row 0 is skipped because the note has already set its volume there, and a second,
        // different value would stop the tool. From 4, 36 steps reach 40.
        if (k > 0 && k <= 36) sheet.volume(row + k, kEffects, vol::fineUp(1));
        sheet.effect(row + k, kEffects, fx::kSlideUp, slide);
    }
    sheet.keyOff(row + rows, kEffects);
}

}  // namespace make_music
