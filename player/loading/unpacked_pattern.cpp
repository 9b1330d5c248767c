#include "player/loading/unpacked_pattern.h"

#include "player/loading/pattern_writer.h"

namespace player {

uint32_t packUnpackedPattern(const uint8_t* cells, int channels, uint8_t* out, uint32_t capacity) {
    PatternWriter w(out, capacity);
    for (int row = 0; row < kDefaultRows; ++row) {
        for (int channel = 0; channel < channels; ++channel) {
            UnpackedCell c = readUnpackedCell(cells, row, channel, channels);
            bool pair = c.note != kNoNote || c.instrument != kNoInstrument;
            bool hasEffect = c.effect != 0 || c.parameter != 0;
            w.entry(channel, pair, c.note, c.instrument, false, 0, hasEffect, c.effect, c.parameter);
        }
        w.endRow();
    }
    return w.size();
}

}  // namespace player
