// Writes 669 files from a description, laid out as Composer 669 saves them: the "if"
// header with its message, order list and per-pattern tempo and break tables, the sample
// headers, the patterns (64 rows x 8 channels x 3 bytes) and the unsigned sample data.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace writer_669 {

inline constexpr uint8_t kNoCommand = 0xFF;

struct Cell {
    int note = -1;           // 0..63, -1 none
    uint8_t sample = 0;      // 0..63, with a note
    int volume = -1;         // 0..15; -1: none alone, the loudest (15) with a note
    uint8_t command = kNoCommand;  // 0..15 (upper nibble), kNoCommand none
    uint8_t value = 0;       // 0..15
};

struct Pattern {
    std::array<Cell, 64 * 8> cells{};
    uint8_t tempo = 4;       // ticks per row
    uint8_t breakRow = 63;   // last row played
    Cell& at(int row, int channel) { return cells[size_t(row * 8 + channel)]; }
};

struct Sample {
    std::vector<int8_t> points;
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0xFFFFF;  // as Composer 669 writes "no loop"
    std::string fileName = "SAMPLE.SMP";
    std::optional<uint32_t> lengthField;
};

struct Song {
    std::string message = "untitled";
    std::vector<uint8_t> orders = {0};   // 0xFF follows them
    std::vector<Pattern> patterns;
    std::vector<Sample> samples;
    uint8_t loopOrder = 0;
    std::optional<uint8_t> samplesField, patternsField;
};

std::vector<uint8_t> write669(const Song& song);

}  // namespace writer_669
