/*
 * Turns the text notation of chords and melodies into timed data and stops the tool at the first
 * thing it can't read. A chord or note name starts in pitchClass, which reads the letter and
 * accidental and moves a cursor, so that the caller can go on with the chord quality or the
 * octave. progression and melody split their text into words and keep a running row, so every
 * entry starts where the one before it ended. Errors go through scoreError, which exits, so
 * callers need no failure value.
 */
#include "score.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace make_music {

namespace {

// Pitch class of a letter with its accidental; `at` moves past them.
int pitchClass(std::string_view name, size_t& at) {
    static constexpr int kLetters[7] = {9, 11, 0, 2, 4, 5, 7};  // a b c d e f g
    if (at >= name.size()) scoreError("missing note letter in \"" + std::string(name) + "\"");
    char letter = char(std::tolower(static_cast<unsigned char>(name[at])));
    if (letter < 'a' || letter > 'g') scoreError("bad note letter in \"" + std::string(name) + "\"");
    int pc = kLetters[letter - 'a'];
    ++at;
    if (at < name.size() && name[at] == '#') pc += 1, ++at;
    else if (at < name.size() && name[at] == 'b') pc -= 1, ++at;
    // Wraps accidentals that leave the octave: "Cb" gives 0 - 1, stored as 11, and "B#" gives 12,
    // stored as 0.
    return (pc + 12) % 12;
}

// Runs of spaces give no empty words, so melody can read w[0] without a check.
std::vector<std::string> words(std::string_view text) {
    std::istringstream in{std::string(text)};
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

}  // namespace

void scoreError(const std::string& what) {
    std::fprintf(stderr, "make_music: score: %s\n", what.c_str());
    std::exit(1);
}

int noteIndex(std::string_view name) {
    size_t at = 0;
    int pc = pitchClass(name, at);
    // Exactly one digit must be left, so octaves run from 0 to 9 and trailing text is refused.
    if (at + 1 != name.size() || !std::isdigit(static_cast<unsigned char>(name[at])))
        scoreError("bad note name \"" + std::string(name) + "\"");
    // For "a4" this is 4 * 12 + 9 = 57.
    return (name[at] - '0') * 12 + pc;
}

std::vector<int> Chord::pitchClasses() const {
    std::vector<int> out;
    // The modulo is needed for tones above the octave too: the 14 of an add9 chord on C becomes 2.
    for (int t : tones) out.push_back((root + t) % 12);
    return out;
}

// Packs the second and third tones into one byte, high nibble first, so a minor chord (0, 3, 7)
// gives 0x37. A fourth tone is left out. Both tones must stay below 16 to fit their nibbles.
int Chord::arpeggioParameter() const {
    int third = tones.size() > 1 ? tones[1] : 0, fifth = tones.size() > 2 ? tones[2] : 0;
    return (third << 4) | fifth;
}

Chord chord(std::string_view name) {
    size_t at = 0;
    Chord c;
    c.root = pitchClass(name, at);
    std::string_view quality = name.substr(at);
    struct Quality {
        std::string_view name;
        std::vector<int> tones;
    };
    static const std::vector<Quality> kQualities = {
        {"", {0, 4, 7}},           {"m", {0, 3, 7}},          {"7", {0, 4, 7, 10}},
        {"m7", {0, 3, 7, 10}},     {"maj7", {0, 4, 7, 11}},   {"m7b5", {0, 3, 6, 10}},
        {"sus4", {0, 5, 7}},       {"add9", {0, 4, 7, 14}},   {"madd9", {0, 3, 7, 14}},
        {"sus2", {0, 2, 7}},
    };
    // The whole rest of the name must match, case included, so "Am7" finds "m7" and never stops at
    // "m".
    for (const Quality& q : kQualities) {
        if (q.name == quality) {
            c.tones = q.tones;
            return c;
        }
    }
    scoreError("unknown chord \"" + std::string(name) + "\"");
}

std::vector<ChordSpan> progression(std::string_view text, int transpose) {
    std::vector<ChordSpan> out;
    int row = 0;
    for (const std::string& w : words(text)) {
        size_t colon = w.find(':');
        ChordSpan span;
        span.chord = chord(w.substr(0, colon));
        // In C++ the remainder of a negative transpose is negative, so 12 is added before the last
        // modulo: root 0 with -14 gives 0 - 2 + 12 = 10.
        span.chord.root = (span.chord.root + transpose % 12 + 12) % 12;
        // Text that isn't a number reads as 0 and is caught by the check below.
        span.rows = colon == std::string::npos ? kRowsPerBar : std::atoi(w.c_str() + colon + 1);
        if (span.rows <= 0) scoreError("bad chord length in \"" + w + "\"");
        span.row = row;
        row += span.rows;
        out.push_back(span);
    }
    return out;
}

std::vector<MelodyNote> melody(std::string_view text, int transpose) {
    std::vector<MelodyNote> out;
    // rows lives outside the loop so that a word without a length takes the last one, even from a
    // rest.
    int row = 0, rows = 4;
    for (const std::string& w : words(text)) {
        if (w == "|") {
            // Only the position is tested: after 32 rows a bar line passes even if none stood at
            // row 16.
            if (row % kRowsPerBar != 0) scoreError("bar line at row " + std::to_string(row) + " in \"" + std::string(text) + "\"");
            continue;
        }
        MelodyNote n;
        size_t at = 1;
        if (w[0] == 'r') {
            n.note = -1;
        } else {
            // An accidental makes the note name three characters long instead of two.
            at = (w.size() > 1 && (w[1] == '#' || w[1] == 'b')) ? 3 : 2;
            n.note = noteIndex(w.substr(0, at)) + transpose;
        }
        if (at < w.size() && w[at] == '.') {
            // Flags may follow the length directly: in "b4.24v" the digits end at 'v', which the
            // loop below then reads. A dot without digits gives length 0 and is refused.
            size_t digits = at + 1;
            while (digits < w.size() && std::isdigit(static_cast<unsigned char>(w[digits]))) ++digits;
            rows = std::atoi(w.substr(at + 1, digits - at - 1).c_str());
            at = digits;
        }
        for (; at < w.size(); ++at) {
            switch (w[at]) {
            case 'g': n.glide = true; break;
            case 'v': n.vibrato = true; break;
            case 'x': n.staccato = true; break;
            case 'd': n.late = true; break;
            case '^': n.accent = true; break;
            default: scoreError("bad melody flag in \"" + w + "\"");
            }
        }
        if (rows <= 0) scoreError("bad length in \"" + w + "\"");
        n.row = row;
        n.rows = rows;
        row += rows;
        out.push_back(n);
    }
    return out;
}

// Notes and rests follow each other without gaps from row 0, so the end of the last one is the
// total.
int melodyRows(const std::vector<MelodyNote>& notes) { return notes.empty() ? 0 : notes.back().row + notes.back().rows; }

}  // namespace make_music
