// The pattern-loop states a song has jumped back with since its order position began, for
// telling a loop that repeats for ever from one that ends: a jump back with a state already
// seen would play the same rows with the same loops again, and again.
//
// A fixed table of 64-bit fingerprints (open addressing), so the sound interrupt never
// allocates; once it is three quarters full it takes no more (such a song is not ended early,
// it is only no longer watched).
#pragma once

#include <array>
#include <cstdint>

namespace playback {

class SeenLoopStates {
public:
    void clear() {
        slots_.fill(0);
        count_ = 0;
    }

    // True when `state` was seen since the last clear; otherwise it is kept (room allowing).
    bool seenBefore(uint64_t state) {
        state |= 1;  // 0 marks a free slot
        for (uint32_t i = uint32_t(state) % kSlots;; i = (i + 1) % kSlots) {
            if (slots_[i] == state) return true;
            if (slots_[i] == 0) {
                if (count_ < kSlots / 4 * 3) {
                    slots_[i] = state;
                    ++count_;
                }
                return false;
            }
        }
    }

private:
    static constexpr uint32_t kSlots = 1024;
    std::array<uint64_t, kSlots> slots_{};
    uint32_t count_ = 0;
};

// FNV-1a over bytes, for the fingerprints.
class StateFingerprint {
public:
    void add(uint8_t byte) { hash_ = (hash_ ^ byte) * 0x100000001B3ull; }
    uint64_t value() const { return hash_; }

private:
    uint64_t hash_ = 0xCBF29CE484222325ull;
};

}  // namespace playback
