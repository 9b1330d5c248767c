// The second half of the form: the swung break, the build back into the return, the outro
// with its ritardando, and the last chord.
#include "sections.h"
#include "themes.h"

namespace make_music {

namespace {

constexpr std::array<int, 3> kPads = {kPad1, kPad2, kPad3};

// A tremolo shimmer on every pad row that carries no other effect.
void padTremolo(Sheet& s, int from, int to) {
    for (int ch : kPads) {
        for (int r = from; r < to; ++r) {
            if (!s.hasEffect(r, ch)) s.effect(r, ch, fx::kTremolo, 0x42);
        }
    }
}

// The top pad voice drifts right and back in every bar.
void padDrift(Sheet& s, int from, int to) {
    for (int r = from; r < to; ++r) {
        int inBar = r % kRowsPerBar;
        if (s.hasVolume(r, kPad3)) continue;
        if (inBar >= 4 && inBar < 8) s.volume(r, kPad3, vol::panSlideRight(1));
        if (inBar >= 12) s.volume(r, kPad3, vol::panSlideLeft(1));
    }
}

}  // namespace

Sheet breakSection() {
    // Three patterns; the last ends after three bars with a pattern break.
    Sheet s(barRow(themes::kBreakBars + 1), kChannelCount);
    const int end = barRow(themes::kBreakBars);
    auto chords = progression(themes::kBreakChords);
    // Swing: rows alternately seven and five ticks long.
    for (int r = 0; r < end; ++r) s.effect(r, kConductor, fx::kSpeedTempo, r % 2 ? 5 : 7);
    s.effect(end - 1, kPercussion, fx::kPatternBreak, 0x00);

    writePad(s, kPads, 0, chords, style::pad(34));
    padTremolo(s, 0, end);
    padDrift(s, 0, barRow(4));
    RhythmStyle sub{kSubBass, style::kSubLowest, 50, "", false};
    writeChordRhythm(s, kBass, 0, chords, "1...............", sub);
    writeMelody(s, kBell, 0, melody(themes::kBreakBell), style::bell(36));
    writeChordRhythm(s, kCounter, barRow(4), bars(chords, 4, 4), "1.......5.......", style::pluck(44));

    // A dive of the sub bass opens the break; a riser closes it.
    s.note(0, kEffects, noteIndex("a3"), kSubBass, 44);
    for (int r = 0; r < kRowsPerBar; ++r) s.effect(r, kEffects, fx::kSlideDown, 4);
    s.keyOff(kRowsPerBar, kEffects);
    riser(s, barRow(8), barRow(3), noteIndex("a3"), 2);

    DrumLevels quiet{.snare = 44, .hats = 42};
    for (int b = 0; b < 8; ++b) writeDrumBar(s, barRow(b), groove::kSwing, quiet);
    for (int b = 8; b < 10; ++b) writeDrumBar(s, barRow(b), groove::kSwingKick, quiet);
    writeDrumBar(s, barRow(10), {"x...x...x...x...", "x.x.x.x.xxxxrrRR", "x.o.x.o.", ""},
                 {.snare = 56, .hats = 42, .snareFrom = 16});
    return s;
}

Sheet buildSection(const FormOrders& orders) {
    Sheet s(barRow(themes::kBuildBars), kChannelCount);
    auto chords = progression(themes::kBuildChords);
    // Back to straight time; the global volume swells from 40 to full.
    s.effect(0, kConductor, fx::kSpeedTempo, kSpeed);
    s.effect(0, kPercussion, fx::kGlobalVolume, 0x28);
    for (int r = 16; r <= 48; r += 8) s.effect(r, kConductor, fx::kGlobalVolumeSlide, 0x10);
    s.effect(barRow(4) - 1, kConductor, fx::kPositionJump, uint8_t(orders.returnA));

    writePad(s, kPads, 0, chords, style::pad(32));
    for (int r = barRow(2) + 8; r < barRow(4); r += 4) {
        for (int ch : kPads) {
            if (!s.hasEffect(r, ch)) s.effect(r, ch, fx::kVolumeSlide, 0x10);  // the pads swell too
        }
    }
    writeChordRhythm(s, kBass, 0, chords, "1.1.1.1.1.1.1.1.", style::bass(40));
    writeArpeggio(s, kArp, 0, chords, kChip, style::kArpLowest, 15);
    writeMelody(s, kLead, 0, melody(themes::kBuildLead), style::lead(50));
    writeEcho(s, kLead, kEcho, 3, kLeadEcho, 0.45);
    riser(s, 0, barRow(4) - 1, noteIndex("a3"), 1);

    const std::string hats = "xoOoxoOoxoOoxoOo";
    const std::string kick = "x...x...x...x...";
    drumBars(s, 0, 1, {kick, "....x.......x...", hats, ""}, nullptr, 0);
    writeDrumBar(s, barRow(1), {kick, "x...x...x...x.x.", hats, ""}, {});
    writeDrumBar(s, barRow(2), {kick, "x.x.x.x.x.x.x.x.", hats, ""}, {});
    writeDrumBar(s, barRow(3), {kick, "xxxxxxxxrrrruuuu", "", "............1234"}, {.snareFrom = 24});
    return s;
}

Sheet outroSection() {
    Sheet s(barRow(themes::kOutroBars), kChannelCount);
    auto chords = progression(themes::kOutroChords);
    writePad(s, kPads, 0, chords, style::pad(32));
    writeMelody(s, kLead, 0, melody(std::string(themes::kThemeA1) + "r.16 |", 2), style::lead());
    writeEcho(s, kLead, kEcho, 3, kLeadEcho, 0.45);
    writeArpeggio(s, kArp, 0, bars(chords, 0, 4), kChip, style::kArpLowest, 13);
    writeChordRhythm(s, kBass, 0, bars(chords, 0, 4), "-.1.-.1.-.1.-.15", style::bass());
    RhythmStyle sub{kSubBass, style::kSubLowest, 46, "", false};
    writeChordRhythm(s, kBass, barRow(4), bars(chords, 4, 2), "1...............", sub);
    writeMelody(s, kBell, barRow(4), melody(themes::kOutroBell), style::bell(34));
    writeChordRhythm(s, kCounter, barRow(4), bars(chords, 4, 2), "1.......5.......", style::pluck(44));

    drumBars(s, 0, 4, groove::kFour, &groove::kFourFill, 4);
    writeDrumBar(s, barRow(4), {"x...............", "", "x.o.x.o.x.o.x.o.", ""}, {.hats = 40});

    // Ritardando over the last bar, its last row held twice as long.
    const int last = barRow(themes::kOutroBars - 1);
    const std::pair<int, uint8_t> tempi[] = {{0, 120}, {4, 115}, {8, 110}, {12, 105}, {14, 100}};
    for (auto [at, tempo] : tempi) s.effect(last + at, kConductor, fx::kSpeedTempo, tempo);
    s.effect(last + 15, kConductor, fx::kExtended, fx::kPatternDelay | 2);
    for (int ch : kPads) {
        for (int r = last; r < last + kRowsPerBar; ++r) {
            if (!s.hasVolume(r, ch)) s.volume(r, ch, vol::fineDown(1));
        }
    }
    return s;
}

Sheet finalSection(const FormOrders& orders) {
    Sheet s(themes::kFinalRows, kChannelCount);
    s.effect(0, kConductor, fx::kSpeedTempo, 96);
    auto chords = progression(themes::kFinalChord);
    PadStyle pad = style::pad(36);
    pad.release = false;
    writePad(s, kPads, 0, chords, pad);
    for (int ch : kPads) {
        for (int r = 4; r < 24; r += 4) s.effect(r, ch, fx::kVolume, uint8_t(36 - r / 2));  // a gentle decrescendo
        s.keyOff(24, ch);
    }
    s.note(0, kBass, noteIndex("b1"), kBassSynth, 48);
    s.keyOff(8, kBass);
    s.note(0, kEffects, noteIndex("b2"), kSubBass, 50);
    s.keyOff(24, kEffects);
    writeDrumBar(s, 0, {"X", "", "", "Z"}, {});
    writeMelody(s, kBell, 0, melody(themes::kFinalBell), style::bell(34));
    writeMelody(s, kLead, 0, melody("f#5.4 e5 d5.8 b4.24v r.8 |"), style::lead(50));
    // Fade the whole song out over its last two bars; a looping player would go back to theme A.
    for (int r = 16; r < themes::kFinalRows - 1; r += 3) s.effect(r, kConductor, fx::kGlobalVolumeSlide, 0x01);
    s.effect(themes::kFinalRows - 1, kConductor, fx::kPositionJump, uint8_t(orders.themeA));
    return s;
}

}  // namespace make_music
