// The written music before it becomes pattern cells: note names, chords and progressions,
// and a compact melody notation. One row is a sixteenth note; a bar is 16 rows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace make_music {

inline constexpr int kRowsPerBeat = 4;
inline constexpr int kRowsPerBar = 16;

// Note index as the XM format counts it: 0 is C-0, 48 C-4, 57 A-4 at 440 Hz; the file stores
// index + 1. Names are a letter, an optional '#' or 'b' and an octave: "a4", "c#5", "bb3".
int noteIndex(std::string_view name);

// A chord: its root's pitch class (0 = C) and its tones as semitones above the root.
struct Chord {
    int root = 0;
    std::vector<int> tones;
    int bass() const { return root; }
    // Pitch classes of the tones.
    std::vector<int> pitchClasses() const;
    // The arpeggio effect's two offsets for the chord's third and fifth.
    int arpeggioParameter() const;
};

// "Am", "F", "G7", "Dm7", "Cmaj7", "Bm7b5", "E7", "Esus4", "Fadd9", "F#m"; a bad name stops the tool.
Chord chord(std::string_view name);

struct ChordSpan {
    Chord chord;
    int row = 0, rows = kRowsPerBar;
};

// Chords one bar each, or with ":rows" for other lengths: "Am F C:8 G:8 E".
std::vector<ChordSpan> progression(std::string_view text, int transpose = 0);

// One note (or a rest) of a melody.
struct MelodyNote {
    int row = 0, rows = 0;
    int note = -1;  // note index, -1 for a rest
    bool glide = false;     // tone portamento from the note before, no new attack
    bool vibrato = false;   // vibrato on the held part
    bool staccato = false;  // released after two rows
    bool late = false;      // played half a row late (note delay)
    bool accent = false;
};

// Melody notation: tokens "<note>[.<rows>][flags]", "r[.<rows>]" for a rest, "|" checks that a
// bar ends there. A missing length repeats the last one (4 at the start). Flags: g glide,
// v vibrato, x staccato, d late, ^ accent. A malformed melody stops the tool.
std::vector<MelodyNote> melody(std::string_view text, int transpose = 0);

// The total length of a melody in rows.
int melodyRows(const std::vector<MelodyNote>& notes);

// Stops the tool with a message about its own score.
[[noreturn]] void scoreError(const std::string& what);

}  // namespace make_music
