/*
 * Turns melodies, chord progressions, rhythm strings and drum strings into notes, effects and key
 * offs in the cells of a Sheet. Each writer takes a start row, adds the row offsets of its input
 * to it and writes into the channels it is given or, for drums, into fixed lanes. Small helpers
 * choose the pitches, pad voicings, glide speeds and drum volumes. Nothing is remembered between
 * calls except what stands in the sheet, so writeEcho, which reads cells back, must run after its
 * source channel is complete.
 */
#include "parts.h"

#include "music.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace make_music {

namespace {

// The lowest note at or above `lowest` with the pitch class.
int placeAbove(int pitchClass, int lowest) {
    // The remainder is brought into 0 to 11 even for negative notes. The pitch class must lie in
    // that range too, or no note ever matches. Pitch class 7 from note 36 gives 43.
    int n = lowest;
    while (((n % 12) + 12) % 12 != pitchClass) ++n;
    return n;
}

// Tone portamento speed that covers the distance within `rows` rows.
uint8_t glideSpeed(int from, int to, int rows) {
    // Distances are in 1/64 semitone, and a slide moves on each tick of a row but the first. Seven
    // semitones in 2 rows are 448 units over 10 ticks, so 45 a tick; the effect counts in fours,
    // giving 12. Rounding up makes sure the target is reached, and the minimum of 1 avoids a zero
    // parameter, which would repeat an older speed.
    int units = std::abs(to - from) * 64, ticks = std::max(1, rows * (kSpeed - 1));
    int perTick = (units + ticks - 1) / ticks;
    return uint8_t(std::clamp((perTick + 3) / 4, 1, 255));
}

struct Voicing {
    std::array<int, 3> notes{};
    int cost = std::numeric_limits<int>::max();
};

// Lower is better. The first chord is judged by how near its middle note is to the centre, later
// ones by how far the voices move: {48, 52, 55} to {48, 53, 57} costs 6.
int voicingCost(const std::array<int, 3>& v, const std::array<int, 3>* previous, int centre) {
    int cost = 0;
    if (previous) {
        for (int k = 0; k < 3; ++k) cost += 2 * std::abs(v[size_t(k)] - (*previous)[size_t(k)]);
    } else {
        cost += std::abs(v[1] - centre);
    }
    if (v[2] - v[0] > 12) cost += 3 * (v[2] - v[0] - 12);  // keep the chord close
    for (int k = 0; k < 2; ++k) {
        // This is a penalty, not a ban: a gap of one semitone costs 6, a whole tone nothing.
        if (v[size_t(k) + 1] - v[size_t(k)] < 2) cost += 6;  // no seconds inside the pad
    }
    return cost;
}

// The nearest voicing of three tones of the chord (always with its third) in the range.
std::array<int, 3> voiceChord(const Chord& chord, const std::array<int, 3>* previous, int lowest, int highest) {
    std::vector<int> pcs = chord.pitchClasses();
    std::vector<std::array<int, 3>> subsets;
    if (pcs.size() <= 3) {
        // With fewer than three tones the indices wrap, so a tone is doubled; the search then has
        // to place it in another octave.
        subsets.push_back({pcs[0], pcs[1 % pcs.size()], pcs[2 % pcs.size()]});
    } else {
        // A four-tone chord gives three candidate sets, leaving out its first, third or fourth
        // entry in turn.
        for (size_t drop = 0; drop < pcs.size(); ++drop) {
            if (drop == 1) continue;  // the third stays
            std::vector<int> keep;
            for (size_t i = 0; i < pcs.size(); ++i) {
                if (i != drop) keep.push_back(pcs[i]);
            }
            subsets.push_back({keep[0], keep[1], keep[2]});
        }
    }
    Voicing best;
    int centre = (lowest + highest) / 2;
    for (const auto& set : subsets) {
        for (int a = placeAbove(set[0], lowest); a <= highest; a += 12) {
            for (int b = placeAbove(set[1], lowest); b <= highest; b += 12) {
                for (int c = placeAbove(set[2], lowest); c <= highest; c += 12) {
                    std::array<int, 3> v{a, b, c};
                    // Sorting makes voice k the k-th lowest note, so the cost compares it with the
                    // same voice of the previous chord.
                    std::sort(v.begin(), v.end());
                    if (v[0] == v[1] || v[1] == v[2]) continue;
                    int cost = voicingCost(v, previous, centre);
                    // On equal cost the voicing found first stays, so the result is repeatable.
                    if (cost < best.cost) best = {v, cost};
                }
            }
        }
    }
    // The cost is untouched when the range is too narrow for three different notes.
    if (best.cost == std::numeric_limits<int>::max()) scoreError("no pad voicing in range");
    return best.notes;
}

int rhythmNote(char c, const std::vector<ChordSpan>& chords, size_t span, int lowest) {
    const Chord& chord = chords[span].chord;
    int root = placeAbove(chord.root, lowest);
    if (c == 'N') {
        int next = chords[std::min(span + 1, chords.size() - 1)].chord.root;
        // Starting six semitones below the root picks the nearest octave, from 6 below to 5 above,
        // even if that falls under `lowest`. On the last chord the index stays put and the result
        // is the chord's own root.
        int n = placeAbove(next, root - 6);
        return n;
    }
    int t = (c >= '5') ? c - '5' : c - '1';
    int octave = (c >= '5') ? 12 : 0;
    int size = int(chord.tones.size());
    // With tones {0, 4, 7}, '2' adds 4, '4' wraps to 12 and '8' gives 24.
    return root + octave + (t < size ? chord.tones[size_t(t)] : 12 + chord.tones[size_t(t - size)]);
}

}  // namespace

void writeMelody(Sheet& sheet, int channel, int row, const std::vector<MelodyNote>& notes, const MelodyStyle& style) {
    int previous = -1;  // the note still sounding, -1 when none
    for (size_t i = 0; i < notes.size(); ++i) {
        const MelodyNote& n = notes[i];
        int r = row + n.row;
        if (n.note < 0) {
            if (previous >= 0) sheet.keyOff(r, channel);
            previous = -1;
            continue;
        }
        int volume = style.volume + (n.accent ? style.accent : 0);
        int held = 0;
        // A glide needs a sounding note to start from; after a rest or a staccato note this one is
        // struck normally.
        if (n.glide && previous >= 0) {
            uint8_t speed = glideSpeed(previous, n.note, style.glideRows);
            // Instrument 0 leaves the sounding note running, so it slides to the new pitch instead
            // of being struck again.
            sheet.note(r, channel, n.note, 0, volume);
            for (int k = 0; k < std::min(style.glideRows, n.rows); ++k)
                sheet.effect(r + k, channel, fx::kTonePortamento, speed);
            held = style.glideRows;
        } else {
            sheet.note(r, channel, n.note, style.instrument, volume);
            if (n.late) sheet.effect(r, channel, fx::kExtended, fx::kNoteDelay | 2);
        }
        if (n.vibrato) {
            // Vibrato waits for the glide rows to pass, as it would otherwise replace the
            // portamento in their cells.
            for (int k = std::max(held, style.vibratoDelay); k < n.rows; ++k)
                sheet.effect(r + k, channel, fx::kVibrato, style.vibrato);
        }
        previous = n.note;
        if (n.staccato && n.rows > 2) {
            sheet.keyOff(r + 2, channel);
            previous = -1;
        }
        // Only the last note needs a key off here; earlier ones are ended by the next note or
        // rest.
        if (i + 1 == notes.size() && previous >= 0) sheet.keyOff(r + n.rows, channel);
    }
}

void writeEcho(Sheet& sheet, int from, int to, int delay, int instrument, double volumeScale, int fromRow) {
    // The bound keeps the target row inside the sheet, so the last `delay` rows of the source have
    // no echo.
    for (int r = std::max(0, fromRow); r + delay < sheet.rows(); ++r) {
        const xm_writer::Cell c = sheet.at(r, from);
        int t = r + delay;
        if (c.note == kXmKeyOff) {
            sheet.keyOff(t, to);
        } else if (c.note) {
            // Volume cells hold the level plus 0x10: 0x40 means 48, which a scale of 0.5 turns
            // into 24. A cell without a volume counts as full, 64.
            int v = vol::isSet(c.volume) ? c.volume - 0x10 : 64;
            // Instrument 0 is passed on as 0, so the echo of a glide still slides.
            sheet.note(t, to, c.note - 1, c.instrument ? instrument : 0, int(v * volumeScale + 0.5));
        }
        if (c.effect == fx::kTonePortamento || c.effect == fx::kVibrato || c.effect == fx::kExtended)
            sheet.effect(t, to, c.effect, c.parameter);
    }
}

void writePad(Sheet& sheet, std::array<int, 3> channels, int row, const std::vector<ChordSpan>& chords,
              const PadStyle& style) {
    std::array<int, 3> voices{};
    bool first = true;
    int end = row;
    for (const ChordSpan& span : chords) {
        std::array<int, 3> next = voiceChord(span.chord, first ? nullptr : &voices, style.lowest, style.highest);
        for (size_t k = 0; k < 3; ++k) {
            // A voice that keeps its note gets no new cell and rings on through the chord change.
            if (!first && next[k] == voices[k]) continue;
            sheet.note(row + span.row, channels[k], next[k], style.instrument, style.volume);
            sheet.effect(row + span.row, channels[k], fx::kPanning, style.pans[k]);
        }
        voices = next;
        first = false;
        end = row + span.row + span.rows;
    }
    if (style.release) {
        for (int ch : channels) sheet.keyOff(end, ch);
    }
}

void writeArpeggio(Sheet& sheet, int channel, int row, const std::vector<ChordSpan>& chords, int instrument,
                   int lowest, int volume) {
    int end = row;
    for (const ChordSpan& span : chords) {
        int r = row + span.row;
        sheet.note(r, channel, placeAbove(span.chord.root, lowest), instrument, volume);
        // The effect works only on the row that carries it, so it is repeated while the note
        // itself is struck once per chord.
        for (int k = 0; k < span.rows; ++k)
            sheet.effect(r + k, channel, fx::kArpeggio, uint8_t(span.chord.arpeggioParameter()));
        end = r + span.rows;
    }
    sheet.keyOff(end, channel);
}

void writeChordRhythm(Sheet& sheet, int channel, int row, const std::vector<ChordSpan>& chords,
                      const std::string& rhythm, const RhythmStyle& style) {
    for (size_t s = 0; s < chords.size(); ++s) {
        const ChordSpan& span = chords[s];
        for (int k = 0; k < span.rows; ++k) {
            // The position counts from the progression's start, not the chord's: with 16
            // characters, a chord at row 8 begins at character 8. The rhythm must not be empty.
            size_t at = size_t(span.row + k) % rhythm.size();
            char c = rhythm[at];
            int r = row + span.row + k;
            if (c == '-') {
                sheet.keyOff(r, channel);
                continue;
            }
            if (!((c >= '1' && c <= '8') || c == 'N')) continue;
            int volume = style.volume;
            if (at < style.accents.size() && style.accents[at] == '>') volume += 12;
            if (at < style.accents.size() && style.accents[at] == 'o') volume -= 16;
            int n = rhythmNote(c, chords, s, style.lowest);
            if (c == 'N' && style.glideToNext) {
                sheet.note(r, channel, n, 0, volume);
                // 0x40 slides four semitones a tick, so from the chord's root, at most six
                // semitones away, the next root is reached in two ticks.
                sheet.effect(r, channel, fx::kTonePortamento, 0x40);
            } else {
                sheet.note(r, channel, n, style.instrument, volume);
            }
        }
    }
}

namespace {

struct DrumHit {
    int note = -1;
    int volume = 0;
};

DrumHit drumHit(char c, int lane, int level) {
    int note = -1;
    switch (lane) {
    case kKick: note = kit::kKick; break;
    case kSnare: note = c == 'C' ? kit::kClap : kit::kSnare; break;
    case kHats: note = c == 'O' ? kit::kOpenHat : kit::kClosedHat; break;
    default:
        // Toms step down in whole tones, from '1' at note 47 to '6' at 37, inside the range mapped
        // to the tom sample.
        if (c == 'Z') note = kit::kCrash;
        else if (c == 'C') note = kit::kClap;
        else if (c >= '1' && c <= '6') note = kit::kHighestTom - (c - '1') * 2;
        break;
    }
    // The kick, snare and hat lanes pick a note for whatever character comes, so this test is what
    // turns '.' and other characters into rests.
    if (std::string("xXodrRucCOZ123456").find(c) == std::string::npos) return {};
    // A level of 54 gives 24 for a ghost; its accent would be 68 and is clamped to 64.
    int volume = c == 'X' ? level + 14 : (c == 'o' || c == 'c') ? level * 9 / 20 : level;
    return {note, std::clamp(volume, 0, 64)};
}

}  // namespace

void writeDrumBar(Sheet& sheet, int row, const DrumBar& bar, const DrumLevels& levels) {
    const std::pair<const std::string*, std::pair<int, int>> lanes[] = {
        {&bar.kick, {kKick, levels.kick}},
        {&bar.snare, {kSnare, levels.snare}},
        {&bar.hats, {kHats, levels.hats}},
        {&bar.percussion, {kPercussion, levels.percussion}},
    };
    for (const auto& [text, lane] : lanes) {
        for (size_t i = 0; i < text->size() && i < size_t(kRowsPerBar); ++i) {
            char c = (*text)[i];
            int level = lane.second;
            // The level runs in a straight line over the bar: from 20 to 54 in 16 rows, row 7 gets
            // 35 and the last row exactly 54.
            if (lane.first == kSnare && levels.snareFrom >= 0)
                level = levels.snareFrom + (levels.snare - levels.snareFrom) * int(i) / (kRowsPerBar - 1);
            DrumHit hit = drumHit(c, lane.first, level);
            if (hit.note < 0) continue;
            int r = row + int(i);
            sheet.note(r, lane.first, hit.note, kDrumKit, hit.volume);
            // Parameters count ticks of a six-tick row: a delay of 2 is a third of it, retrigger 3
            // hits at ticks 0 and 3, retrigger 2 at 0, 2 and 4.
            if (c == 'd') sheet.effect(r, lane.first, fx::kExtended, fx::kNoteDelay | 2);
            if (c == 'r') sheet.effect(r, lane.first, fx::kExtended, fx::kRetrigger | 3);
            if (c == 'R') sheet.effect(r, lane.first, fx::kExtended, fx::kRetrigger | 2);
            if (c == 'u') sheet.effect(r, lane.first, fx::kMultiRetrigger, 0x92);
            if (c == 'c') sheet.effect(r, lane.first, fx::kExtended, fx::kNoteCut | 2);
        }
    }
}

}  // namespace make_music
