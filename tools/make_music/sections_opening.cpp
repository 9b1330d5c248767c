// The first half of the form: the intro, theme A and theme B; the returns of both themes are
// the same sections played fuller (theme B a tone higher).
#include "sections.h"
#include "themes.h"

#include <string>

namespace make_music {

namespace {

constexpr std::array<int, 3> kPads = {kPad1, kPad2, kPad3};

// A slow wind of noise that swells and fades while its pitch rises.
void wind(Sheet& s, int row, int rows) {
    s.note(row, kEffects, noteIndex("a3"), kNoiseSweep, 0);
    for (int k = 1; k < rows; ++k) {
        s.volume(row + k, kEffects, k < rows / 2 ? vol::fineUp(1) : vol::fineDown(1));
        s.effect(row + k, kEffects, fx::kSlideUp, 1);
    }
    s.keyOff(row + rows, kEffects);
}

}  // namespace

Sheet introSection() {
    Sheet s(barRow(themes::kIntroBars), kChannelCount);
    auto chords = progression(themes::kIntroChords);
    s.effect(0, kConductor, fx::kGlobalVolume, 0x40);
    writePad(s, kPads, 0, chords, style::pad(34));
    RhythmStyle bells{kBellSynth, style::kBellLowest, 24, "", false};
    writeChordRhythm(s, kBell, 0, chords, "1..3..5..3..7.5.", bells);
    wind(s, 0, barRow(4));

    // Bars 5 to 8: the sub bass, the chip arpeggio and quiet hats.
    RhythmStyle sub{kSubBass, style::kSubLowest, 48, "", false};
    writeChordRhythm(s, kBass, barRow(4), bars(chords, 4, 4), "1...............", sub);
    writeArpeggio(s, kArp, barRow(4), bars(chords, 4, 8), kChip, style::kArpLowest, 13);
    for (int b = 4; b < 8; ++b)
        writeDrumBar(s, barRow(b), {"x...............", "", "x.o.x.o.x.o.x.o.", ""}, {.hats = 40});

    // Bars 9 to 12: the beat, the bass line, the pluck and a riser into theme A.
    writeChordRhythm(s, kBass, barRow(8), bars(chords, 8, 4), "-.1.-.1.-.1.-.1.", style::bass(40));
    writeChordRhythm(s, kCounter, barRow(8), bars(chords, 8, 4), "1.3.5.3.1.3.5.3.", style::pluck(46));
    const DrumBar beat{"x...x...x...x...", "", "xoOoxoOoxoOoxoOo", ""};
    drumBars(s, 8, 3, beat, nullptr, 0, {.hats = 46});
    writeDrumBar(s, barRow(11), {"x...x...x...x...", "x.x.x.x.xxxxrrRR", "xoOoxoOo", "............1234"},
                 {.hats = 46, .snareFrom = 18});
    riser(s, barRow(8), barRow(4), noteIndex("a3"), 2);
    return s;
}

Sheet themeASection(bool isReturn) {
    Sheet s(barRow(themes::kThemeBars), kChannelCount);
    auto chords = progression(themes::kThemeAChords);
    std::string tune = std::string(themes::kThemeA1) + themes::kThemeA2 + themes::kThemeA3 +
                       (isReturn ? themes::kThemeAClimb : themes::kThemeA4);
    writeMelody(s, kLead, 0, melody(tune), style::lead(isReturn ? 58 : 56));
    writeEcho(s, kLead, kEcho, 3, kLeadEcho, 0.45);
    writePad(s, kPads, 0, chords, style::pad(30));
    writeArpeggio(s, kArp, 0, chords, kChip, style::kArpLowest, isReturn ? 15 : 13);

    writeChordRhythm(s, kBass, 0, bars(chords, 0, 8), isReturn ? "-.11-.11-.11-.15" : "-.1.-.1.-.1.-.15",
                     style::bass());
    writeChordRhythm(s, kBass, barRow(8), bars(chords, 8, 8), "-.11-.11-.11-.15", style::bass());
    writeChordRhythm(s, kCounter, barRow(8), bars(chords, 8, 8), "1.3.5.3.1.3.5.3.", style::pluck());
    if (isReturn) {
        // The bell doubles the first half of the tune an octave up, then sings the counter-line;
        // the pluck plays throughout.
        writeMelody(s, kBell, 0, melody(std::string(themes::kThemeA1) + themes::kThemeA2, 12), style::bell(16));
        writeMelody(s, kBell, barRow(8), melody(themes::kThemeACounter), style::bell(30));
        writeChordRhythm(s, kCounter, 0, bars(chords, 0, 8), "1.5.3.5.1.5.3.5.", style::pluck(46));
    }
    drumBars(s, 0, 8, groove::kFour, &groove::kFourFill, 8);
    drumBars(s, 8, 8, groove::kFour, &groove::kFourTomFill, 8);
    return s;
}

Sheet themeBSection(bool isReturn) {
    int key = isReturn ? 2 : 0;
    Sheet s(barRow(themes::kThemeBars), kChannelCount);
    auto chords = progression(themes::kThemeBChords, key);
    std::string tune =
        std::string(themes::kThemeBFirst) + (isReturn ? themes::kThemeBReturnSecond : themes::kThemeBSecond);
    writeMelody(s, kLead, 0, melody(tune, key), style::lead(isReturn ? 58 : 56));
    writeEcho(s, kLead, kEcho, 3, kLeadEcho, 0.45);
    writePad(s, kPads, 0, chords, style::pad(30));
    writeChordRhythm(s, kCounter, 0, chords, "1.2.3.4.5.4.3.2.", style::pluck(50));
    RhythmStyle bass = style::bass();
    bass.glideToNext = true;
    writeChordRhythm(s, kBass, 0, chords, "1..1..5.1..1..5N", bass);
    RhythmStyle bells{kBellSynth, style::kBellLowest, 22, "", false};
    writeChordRhythm(s, kBell, 0, bars(chords, 0, 8), "1.......3.......", bells);
    writeMelody(s, kBell, barRow(8), melody(themes::kThemeBCounter, key), style::bell(30));
    writeArpeggio(s, kArp, isReturn ? 0 : barRow(8), isReturn ? chords : bars(chords, 8, 8), kChip,
                  style::kArpLowest, 13);
    drumBars(s, 0, 8, groove::kBroken, &groove::kBrokenFill, 8);
    drumBars(s, 8, 8, groove::kBroken, isReturn ? &groove::kFourFill : &groove::kBrokenRoll, 8);
    return s;
}

}  // namespace make_music
