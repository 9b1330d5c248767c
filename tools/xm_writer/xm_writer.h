// Writes XM module files from a description: header, order table, patterns packed as
// trackers pack them, instruments with envelopes and sample maps, and 8- or 16-bit samples
// delta-coded with their loops. Every header field can be overridden so that tests can build
// malformed files too.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace xm_writer {

struct Cell {
    uint8_t note = 0;        // 1..96, 97 key off, 0 none
    uint8_t instrument = 0;  // 1..128, 0 none
    uint8_t volume = 0;      // volume column byte
    uint8_t effect = 0;
    uint8_t parameter = 0;
    bool empty() const { return !note && !instrument && !volume && !effect && !parameter; }
};

struct Pattern {
    uint16_t rows = 64;
    std::vector<Cell> cells;                    // rows x channels, row-major; missing cells are empty
    std::optional<std::vector<uint8_t>> packed;  // written as the packed data instead of the cells
    std::optional<uint16_t> rowsField;          // written instead of `rows`
    std::optional<uint16_t> packedSizeField;    // written instead of the packed data's size

    Cell& at(int row, int channel, int channels);
};

struct Envelope {
    uint8_t type = 0;  // bit 0 on, bit 1 sustain, bit 2 loop
    std::vector<std::pair<uint16_t, uint16_t>> points;  // (tick, value), at most 12 kept
    uint8_t sustainPoint = 0, loopStartPoint = 0, loopEndPoint = 0;
    std::optional<uint8_t> pointCountField;
};

struct Sample {
    std::vector<int16_t> points;   // sample values: -128..127 for 8-bit, -32768..32767 for 16-bit
    bool sixteenBit = false;
    uint8_t loopType = 0;          // 0 none, 1 forward, 2 ping-pong
    uint32_t loopStart = 0;        // in bytes, as the file stores them
    uint32_t loopLength = 0;       // in bytes
    uint8_t volume = 64;
    int8_t finetune = 0;
    uint8_t panning = 128;
    int8_t relativeNote = 0;
    std::string name;
    std::optional<uint32_t> lengthField;        // written instead of the data's byte count
    std::optional<std::vector<uint8_t>> rawData;  // written instead of the delta-coded points
    // ModPlug's 4-bit ADPCM (8-bit samples only): the reserved header byte 0xAD, the data a
    // table of 16 signed deltas and one table index per point (low nibble first), each point
    // the running sum; the length field counts points. Each point takes the delta that comes
    // nearest to it, so points whose steps are all in the table come out exactly.
    bool modPlugAdpcm = false;
    std::array<int8_t, 16> adpcmTable = {0, 1, 2, 4, 8, 16, 32, 64, -1, -2, -4, -8, -16, -32, -64, -128};
};

struct Instrument {
    std::string name;
    std::vector<Sample> samples;
    std::array<uint8_t, 96> sampleMap{};  // sample number per note
    Envelope volumeEnvelope, panningEnvelope;
    uint16_t fadeout = 0;
    uint8_t vibratoType = 0, vibratoSweep = 0, vibratoDepth = 0, vibratoRate = 0;
    std::optional<uint32_t> headerSizeField;    // default 263 (29 for an instrument without samples)
    std::optional<uint16_t> sampleCountField;
    uint32_t sampleHeaderSize = 40;             // bytes each sample header occupies
};

struct Song {
    std::string name = "untitled";
    std::string tracker = "skv xm_writer";
    uint16_t version = 0x0104;
    uint32_t headerSizeField = 276;     // 276: 256 orders; 20 + n: a compact header of n orders
    uint16_t channels = 4;
    uint16_t restartPosition = 0;
    bool linearFrequencies = true;
    uint16_t speed = 6, tempo = 125;
    std::vector<uint8_t> orders = {0};
    std::vector<Pattern> patterns;
    std::vector<Instrument> instruments;
    std::optional<uint16_t> songLengthField, channelsField, patternCountField, instrumentCountField;
};

// XM packing of a pattern's cells: a full cell as five plain bytes, any other cell as a mask
// byte followed by its non-zero fields.
std::vector<uint8_t> packCells(const Pattern& pattern, int channels);
std::vector<uint8_t> deltaCode8(const std::vector<int16_t>& points);
std::vector<uint8_t> deltaCode16(const std::vector<int16_t>& points);
std::vector<uint8_t> adpcmCode(const std::vector<int16_t>& points, const std::array<int8_t, 16>& table);

std::vector<uint8_t> writeXm(const Song& song);
bool writeXmFile(const Song& song, const std::string& path);

}  // namespace xm_writer
