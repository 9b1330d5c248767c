// The unpacked pattern of the MOD and MTM conversions: 64 rows of one 4-byte cell per channel
// (note byte, instrument byte, effect code, parameter), row-major, and its packing into the
// Pattern form.
#pragma once

#include "player/loading/module.h"

#include <cstdint>

namespace player {

inline constexpr uint32_t kUnpackedCellBytes = 4;

struct UnpackedCell {
    uint8_t note = kNoNote;
    uint8_t instrument = kNoInstrument;
    uint8_t effect = 0;
    uint8_t parameter = 0;
};

constexpr uint32_t unpackedPatternBytes(int channels) { return uint32_t(kDefaultRows) * uint32_t(channels) * kUnpackedCellBytes; }

// Bytes that the packing of an unpacked pattern can need at most: a full entry per cell (flag,
// note, instrument, effect, parameter) and one end byte per row.
inline uint32_t packedPatternBound(int channels) { return uint32_t(kDefaultRows) * (1 + 5 * uint32_t(channels)); }

inline UnpackedCell readUnpackedCell(const uint8_t* cells, int row, int channel, int channels) {
    const uint8_t* c = cells + (uint32_t(row) * uint32_t(channels) + uint32_t(channel)) * kUnpackedCellBytes;
    return {c[0], c[1], c[2], c[3]};
}

inline void writeUnpackedCell(uint8_t* cells, int row, int channel, int channels, const UnpackedCell& cell) {
    uint8_t* c = cells + (uint32_t(row) * uint32_t(channels) + uint32_t(channel)) * kUnpackedCellBytes;
    c[0] = cell.note;
    c[1] = cell.instrument;
    c[2] = cell.effect;
    c[3] = cell.parameter;
}

// Packs channels 0..channels-1 of every row: one entry per cell that is not empty, each row
// ended by 0. Returns the packed size; `out` holds at least packedPatternBound(channels).
uint32_t packUnpackedPattern(const uint8_t* cells, int channels, uint8_t* out, uint32_t capacity);

}  // namespace player
