// Writes MOD files from a description, laid out as ProTracker and its relatives save them:
// 31 sample headers, the song length, 128 order entries and a signature at byte 1080, or the
// older 15-sample layout without a signature; then the patterns (64 rows x channels x 4 bytes)
// and the signed 8-bit sample data. The signature chooses the layouts of the trackers that
// stored patterns otherwise:
// - "FLT8" (Startrekker): each 8-channel pattern as its two 4-channel halves (channels 0..3 of
//   all rows, then 4..7), the order list naming the first half (twice the pattern number);
// - "FA04", "FA06", "FA08" (Digital Tracker): 4 zero bytes between the signature and the patterns;
// - "MTN\0" (Soundtracker 2.6) and "IT10" (Ice Tracker): the signature at byte 1464, after the
//   song length, the track count at byte 951 and four track numbers per order position, then
//   the tracks (64 cells of one channel each) instead of patterns.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mod_writer {

// ProTracker's periods of C-1 .. B-3 (finetune 0).
inline constexpr uint16_t kProTrackerPeriods[36] = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113,
};
// Period of a note named as trackers show it: octave 1..3, semitone 0..11 (others: 0, no note).
constexpr uint16_t period(int octave, int semitone) {
    int i = (octave - 1) * 12 + semitone;
    return i >= 0 && i < 36 ? kProTrackerPeriods[i] : 0;
}

struct Cell {
    uint16_t period = 0;    // 0: no note
    uint8_t sample = 0;     // 1..31, 0 none
    uint8_t effect = 0;     // 0..15
    uint8_t parameter = 0;
};

struct Pattern {
    std::vector<Cell> cells;  // 64 rows x channels, row-major
    Cell& at(int row, int channel, int channels);
};

struct Sample {
    std::vector<int8_t> points;
    uint8_t finetune = 0;
    uint8_t volume = 64;
    uint16_t loopStartWords = 0;
    uint16_t loopLengthWords = 1;          // 1 word: no loop, as ProTracker writes it
    std::string name;
    std::optional<uint16_t> lengthWordsField;  // written instead of the data's length
};

struct Song {
    std::string name = "untitled";
    std::string signature = "M.K.";   // 4 characters at byte 1080; empty: the 15-sample layout
    int channels = 4;                  // cells per row in the patterns
    std::vector<uint8_t> orders = {0}; // the first song-length entries; the rest are 0
    std::optional<uint8_t> songLengthField;
    std::vector<uint8_t> laterOrders;  // order entries written after the song length
    uint8_t restart = 127;
    std::vector<Pattern> patterns;
    std::vector<Sample> samples;       // up to 31 (15 for the 15-sample layout)
    // The track layouts ("MTN\0", "IT10"): the tracks, and the four of each order position
    // (instead of `orders` and `patterns`).
    std::vector<std::vector<Cell>> tracks;           // 64 cells each
    std::vector<std::array<uint8_t, 4>> positions;
};

bool isTrackSignature(const std::string& signature);

std::vector<uint8_t> writeMod(const Song& song);

}  // namespace mod_writer
