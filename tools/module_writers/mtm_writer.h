// Writes MTM files from a description, laid out as MultiTracker saves them: header, sample
// headers, order list, the shared tracks (64 rows of 3 bytes), the pattern sequence table of
// 32 track numbers per pattern (0 = the empty track), the comment and the unsigned sample
// data. Patterns can be given as cells, from which the writer builds shared tracks, or as
// explicit track numbers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mtm_writer {

struct Cell {
    uint8_t note = 0;       // 1..63, 0 none
    uint8_t sample = 0;     // 1..63, 0 none
    uint8_t effect = 0;     // MOD effect 0..15
    uint8_t parameter = 0;
    bool empty() const { return !note && !sample && !effect && !parameter; }
};

using Track = std::array<Cell, 64>;

struct Sample {
    std::vector<int16_t> points;   // -128..127 for 8-bit, -32768..32767 for 16-bit
    bool sixteenBit = false;
    uint32_t loopStart = 0, loopEnd = 0;  // in bytes, as the file stores them
    uint8_t finetune = 0;
    uint8_t volume = 64;
    std::string name;
    std::optional<uint32_t> lengthField;
};

struct Song {
    std::string name = "untitled";
    int channels = 4;
    std::array<uint8_t, 32> panPositions = {3, 12, 12, 3, 3, 12, 12, 3, 3, 12, 12, 3, 3, 12, 12, 3,
                                            3, 12, 12, 3, 3, 12, 12, 3, 3, 12, 12, 3, 3, 12, 12, 3};
    std::vector<uint8_t> orders = {0};
    std::vector<Track> tracks;                     // track i + 1
    std::vector<std::array<uint16_t, 32>> sequences;  // per pattern: track number per channel
    std::vector<Sample> samples;
    std::string comment;
    std::optional<uint8_t> lastPatternField, lastOrderField, channelsField, samplesField;
    uint8_t rowsPerTrack = 64;

    // Adds a pattern from its cells (64 rows x channels), sharing equal tracks. Returns its number.
    int addPattern(const std::vector<Cell>& cells);
};

std::vector<uint8_t> writeMtm(const Song& song);

}  // namespace mtm_writer
