// Writes S3M module files from a description, laid out as Scream Tracker 3 saves them:
// header, order list, parapointers, then instrument headers, packed patterns and sample data,
// each on a 16-byte paragraph. Header fields can be overridden so that tests can build
// malformed files too.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace s3m_writer {

inline constexpr uint8_t kNoNote = 0xFF;
inline constexpr uint8_t kNoteCut = 0xFE;
inline constexpr uint8_t kNoVolume = 0xFF;

// S3M note byte: octave in the upper nibble, semitone in the lower.
constexpr uint8_t note(int octave, int semitone) { return uint8_t((octave << 4) | semitone); }
// Command letter 'A'..'Z' to its number (A = 1).
constexpr uint8_t command(char letter) { return uint8_t(letter - 'A' + 1); }

struct Cell {
    uint8_t note = kNoNote;     // kNoNote, kNoteCut or note(octave, semitone)
    uint8_t instrument = 0;     // 1..99, 0 none
    uint8_t volume = kNoVolume; // 0..64, kNoVolume none
    uint8_t command = 0;        // 1 (A) .. 26, 0 none
    uint8_t info = 0;
    bool hasNote() const { return note != kNoNote || instrument != 0; }
    bool empty() const { return !hasNote() && volume == kNoVolume && command == 0 && info == 0; }
};

struct Pattern {
    std::vector<Cell> cells;                     // 64 rows x 32 channels, row-major
    std::optional<std::vector<uint8_t>> packed;  // written as the packed data instead
    // The length word: by default the packed size + 2, as ST3 writes it. Some trackers leave
    // out the word's own 2 bytes; `announcedBytes` makes the word announce only that many of
    // the packed bytes (all are still written), so that it cuts the data short.
    bool lengthCountsItself = true;
    std::optional<uint32_t> announcedBytes;
    std::optional<uint16_t> lengthField;         // written as the length word instead
    std::optional<uint16_t> parapointerField;    // written instead of the pattern's parapointer
    bool absent = false;                         // parapointer 0, nothing written

    Cell& at(int row, int channel);
};

struct Sample {
    std::vector<int16_t> points;  // -128..127 for 8-bit, -32768..32767 for 16-bit
    // Not empty: a stereo sample (flag bit 1), `points` its left side and these its right, of
    // as many points; the file stores the left side's points, then the right's.
    std::vector<int16_t> rightPoints;
    bool sixteenBit = false;
    bool loop = false;
    uint32_t loopBegin = 0, loopEnd = 0;  // in sample points
    uint8_t volume = 64;
    uint32_t c2Speed = 8363;
    uint8_t type = 1;              // 0 empty slot, 1 sample, 2.. AdLib
    uint8_t extraFlags = 0;        // or-ed into the flags byte (2 alone: stereo without a right side)
    std::string name;
    std::optional<uint32_t> lengthField;
    bool highParapointer = false;  // place the data past 1 MB (with a gap of zeros)
};

struct Song {
    std::string name = "untitled";
    uint8_t formatVersion = 2;     // 1: signed samples, 2: unsigned
    uint16_t trackerVersion = 0x1320;  // the tracker that saved it: Scream Tracker 3.20
    uint8_t globalVolume = 64, speed = 6, tempo = 125, masterVolume = 0xB0;
    // L1 R1 L2 R2 L3 R3 L4 R4, the others unused (255).
    std::array<uint8_t, 32> channelSettings = {0, 8, 1, 9, 2, 10, 3, 11, 255, 255, 255, 255, 255, 255, 255, 255,
                                               255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    std::vector<uint8_t> orders = {0, 0xFF};  // as stored; ST3 ends the list with 0xFF
    std::vector<Pattern> patterns;
    std::vector<Sample> samples;
    std::optional<uint16_t> orderCountField, instrumentCountField, patternCountField;
    // The parapointers let the parts lie in any order: the sample data before the patterns
    // instead of after them, so that a file cut inside its patterns keeps its samples.
    bool samplesBeforePatterns = false;
};

// ST3's packing of one pattern: per row the non-empty cells, then 0.
std::vector<uint8_t> packPattern(const Pattern& p);
std::vector<uint8_t> writeS3m(const Song& song);

}  // namespace s3m_writer
