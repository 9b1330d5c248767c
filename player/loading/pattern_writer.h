// Writes packed Pattern entries (flag byte, then note and instrument, volume, effect and
// parameter as the flag announces) into a buffer that never overflows: a converter sizes
// the buffer for its worst case, and bytes beyond the capacity are dropped and reported.
#pragma once

#include "player/loading/module.h"

#include <cstdint>

namespace player {

class PatternWriter {
public:
    PatternWriter(uint8_t* out, uint32_t capacity) : out_(out), capacity_(capacity) {}

    void put(uint8_t b) {
        if (size_ < capacity_) out_[size_] = b;
        else overflowed_ = true;
        ++size_;
    }
    // One entry; writes nothing when no field is present.
    void entry(int channel, bool pair, uint8_t note, uint8_t instrument, bool hasVolume, uint8_t volume,
               bool hasEffect, uint8_t effectCode, uint8_t parameter) {
        uint8_t flag = uint8_t(channel & pattern_flag::kChannelMask);
        if (pair) flag |= pattern_flag::kNoteInstrument;
        if (hasVolume) flag |= pattern_flag::kVolume;
        if (hasEffect) flag |= pattern_flag::kEffect;
        if (!(pair || hasVolume || hasEffect)) return;
        put(flag);
        if (pair) {
            put(note);
            put(instrument);
        }
        if (hasVolume) put(volume);
        if (hasEffect) {
            put(effectCode);
            put(parameter);
        }
    }
    void endRow() { put(kRowEnd); }

    uint32_t size() const { return overflowed_ ? capacity_ : size_; }
    bool overflowed() const { return overflowed_; }

private:
    uint8_t* out_;
    uint32_t capacity_;
    uint32_t size_ = 0;
    bool overflowed_ = false;
};

}  // namespace player
