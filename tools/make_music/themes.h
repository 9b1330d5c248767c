// The musical material of the piece, in A minor (the last third modulates a whole tone up to
// B minor): chord progressions, the two themes and the lines the bell sings, written in the
// notation of score.h. The arrangement (sections.cpp) decides who plays what and when.
#pragma once

namespace make_music::themes {

// Intro: the pad and the bell alone, then the sub bass and the chip arpeggio join.
inline constexpr const char* kIntroChords = "Am Fmaj7 C G  Am Fmaj7 C E  Am Fmaj7 Dm E";

// Theme A: the catchy one, four-to-the-floor.
inline constexpr const char* kThemeAChords = "Am F C G  Am F G E  Am F Em Am  Dm G C E";
inline constexpr const char* kThemeA1 =
    "e5.3 e5 d5.2 c5.3 d5 e5.2 | f5.3 e5 c5.2 a4.8v | g5.3 g5 f5.2 e5.3 f5 g5.2 | d5.6 b4.2 g4.8v | ";
inline constexpr const char* kThemeA2 =
    "e5.3 e5 d5.2 c5.3 d5 e5.2 | a5.3 g5 f5.2 c5.8v | b4.3 c5 d5.2 g5.4 f5 | e5.8v g#4.4 b4 | ";
inline constexpr const char* kThemeA3 =
    "a5.3^ g5 e5.2 c5.3 d5 e5.2 | f5.3 e5 f5.2 a5.8gv | g5.3 e5 b4.2 e5.8v | c5.3 b4 a4.2 e5.8v | ";
inline constexpr const char* kThemeA4 =
    "f5.3 e5 d5.2 a5.6 g5.2 | g5.3 f5 d5.2 b4.8v | c5.3 d5 e5.2 g5.4 e5 | e5.4 b4 g#4.2 a4 b4.4 |";
// The return's counter-line under the second half: it answers while the tune holds its long
// notes.
inline constexpr const char* kThemeACounter =
    "r.16 | r.8 c5.2 d5 e5 f5 | r.8 g4.2 a4 b4 d5 | r.8 c5.2 b4 a4 g4 | "
    "r.8 f4.4 a4 | r.8 d5.2 b4 a4 g4 | e4.8 g4 | e4.8 g#4 |";
// The return's last four bars climb into the new key.
inline constexpr const char* kThemeAClimb =
    "f5.3 e5 d5.2 a5.6 g5.2 | g5.3 f5 d5.2 b5.8v | c6.3 b5 g5.2 e5.4 g5 | e5.2 f#5 g#5 a5 b5.8gv |";

// Section lengths in bars.
inline constexpr int kIntroBars = 12, kThemeBars = 16, kBreakBars = 11, kBuildBars = 4, kOutroBars = 6,
                     kFinalRows = 48;

// Theme B: a circle of fifths, lyrical, with glides.
inline constexpr const char* kThemeBChords =
    "Dm7 G7 Cmaj7 Fmaj7  Bm7b5 E7 Am A7  Dm7 G7 Cmaj7 Fmaj7  Bm7b5 E7 Am Am";
inline constexpr const char* kThemeBFirst =
    "f5.2 a5 c6.8v a5.4 | b5.6 a5.2 g5.4 f5 | e5.2 g5 b5.8v g5.4 | a5.6 g5.2 f5.4 e5 | "
    "d5.2 f5 a5.8v f5.4 | g#5.6 f5.2 e5.4 d5 | c5.2 e5 a5.12v | g5.4 e5 c#5 a4 | ";
inline constexpr const char* kThemeBSecond =
    "f5.2 a5 d6.8gv c6.4 | b5.6 c6.2 d6.4 b5 | c6.2 b5 g5.8v e5.4 | a5.6 g5.2 a5.8v | "
    "d6.4 c6.2 b5 a5.4 f5 | g#5.6 a5.2 b5.4 d6 | c6.8v b5.4 a5 | a5.12v r.4 |";
// Half notes under the second half, moving against the tune.
inline constexpr const char* kThemeBCounter =
    "d5.8 c5 | g4.8 d5 | e5.8 g5 | f5.8 e5 | d5.8 f5 | e5.8 d5 | c5.8 e5 | a4.16 |";
// In the return (played a tone higher) the second half stays lower and ends on a long note.
inline constexpr const char* kThemeBReturnSecond =
    "f5.2 a5 c6.8v a5.4 | b5.6 c6.2 b5.4 g5 | e5.2 g5 c6.8v b5.4 | a5.6 g5.2 a5.8v | "
    "f5.4 a5 b5 c6.2 a5 | g#5.6 a5.2 b5.4 g#5 | a5.16v | a5.8 r.8 |";

// The break: the theme A motif slowed down, on the bell, over a swung groove.
inline constexpr const char* kBreakChords = "Am Fmaj7 Am Fmaj7  Dm7 Em7 Fmaj7 G  Dm7 Fmaj7 E7";
inline constexpr const char* kBreakBell =
    "e5.6 e5d d5.4 | c5.6 d5d e5.4 | a5.6 g5d e5.4 | f5.8 c5 | "
    "d5.6 f5 a5.4 | g5.6 e5 b4.4 | c5.6 a4 c5.4 | d5.8 b4 | "
    "f5.6 a5 c6.4 | a5.8 f5 | g#5.8 b5 |";

// The build back into the return.
inline constexpr const char* kBuildChords = "F G Esus4 E";
inline constexpr const char* kBuildLead = "a4.16v | b4.16v | e5.16v | g#5.12v r.4 |";

// The outro in B minor: the theme A motif once more, a slowing cadence on the bell, and the
// last chord, which rings while the show fades out.
inline constexpr const char* kOutroChords = "Bm G D A  Em F#";
inline constexpr const char* kOutroBell = "g5.8 e5 | c#5.8 a#4 |";
inline constexpr const char* kFinalChord = "Bm:48";
inline constexpr const char* kFinalBell = "b5.8 f#5 b4.16 r.16 |";

}  // namespace make_music::themes
