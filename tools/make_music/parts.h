// Part writers: they turn melodies, progressions and rhythms into cells of a Sheet, with the
// effects that make them play as meant (glides, vibrato, arpeggios, rolls, echoes).
#pragma once

#include "score.h"
#include "sheet.h"

#include <array>
#include <string>
#include <vector>

namespace make_music {

struct MelodyStyle {
    int instrument = 0;
    int volume = 48;
    int accent = 10;          // added to accented notes
    uint8_t vibrato = 0x53;   // speed and depth of the vibrato effect
    int vibratoDelay = 3;     // rows before the vibrato starts
    int glideRows = 2;        // rows a glide takes
};

// Writes a melody into one channel from `row` on; rests and the melody's end release the note.
void writeMelody(Sheet& sheet, int channel, int row, const std::vector<MelodyNote>& notes, const MelodyStyle& style);

// Copies one channel into another `delay` rows later, quieter and with another instrument: a
// tracker echo of a lead line. Rows before `fromRow` are not copied.
void writeEcho(Sheet& sheet, int from, int to, int delay, int instrument, double volumeScale, int fromRow = 0);

struct PadStyle {
    int instrument = 0;
    int volume = 30;
    int lowest = 0, highest = 0;       // note range of the voicing
    std::array<uint8_t, 3> pans{};     // panning effect of each voice
    bool release = true;               // key off at the end of the progression
};

// Sustained chords in three channels with smooth voice leading: each voice moves to the
// nearest tone of the next chord and is only struck again when its note changes.
void writePad(Sheet& sheet, std::array<int, 3> channels, int row, const std::vector<ChordSpan>& chords,
              const PadStyle& style);

// A chord as a fast arpeggio of one sustained note, as chip music plays chords.
void writeArpeggio(Sheet& sheet, int channel, int row, const std::vector<ChordSpan>& chords, int instrument,
                   int lowest, int volume);

// A rhythm over the chords, one character per row, repeated through every chord:
//   1 2 3 4  chord tones from the root up (past the chord's tones: the root an octave up)
//   5 6 7 8  the same tones an octave higher
//   N        the next chord's root, anticipated
//   . hold   - release   space: nothing
// Upper-case letters are not used; `accents` (same length, optional) marks louder rows with '>'
// and softer ones with 'o'.
struct RhythmStyle {
    int instrument = 0;
    int lowest = 0;       // the chord's root is placed at or above this note
    int volume = 40;
    std::string accents;  // optional
    bool glideToNext = false;  // 'N' slides into the next root instead of striking it
};
void writeChordRhythm(Sheet& sheet, int channel, int row, const std::vector<ChordSpan>& chords,
                      const std::string& rhythm, const RhythmStyle& style);

// Drums for one bar from lane strings of 16 characters (fewer are padded with '.'):
//   x hit   X accent   o ghost   d hit a third of a row late   r roll (two hits a row)
//   R fast roll (three hits a row)   u roll that swells (every second tick, one step louder)
//   c short ghost hit (cut after two ticks)
// Lane notes: kick: the kick; snare: the snare, C a clap; hats: closed, O open;
// percussion: Z crash, C clap, 1..6 toms from high to low.
struct DrumBar {
    std::string kick, snare, hats, percussion;
};
struct DrumLevels {
    int kick = 62, snare = 54, hats = 54, percussion = 44;
    int snareFrom = -1;  // when set, the snare lane swells from this level to `snare` over the bar
};
void writeDrumBar(Sheet& sheet, int row, const DrumBar& bar, const DrumLevels& levels);

}  // namespace make_music
