// The program's heap in conventional memory, as the language runtime keeps it: blocks of
// 8-byte granularity between the heap origin and the top of conventional memory, allocated
// first fit, with mark and release-to-mark.
//
// Release frees every block allocated after the mark (also those placed in holes below it),
// so that a failed activity that releases to its mark gives back every byte it took.
#pragma once

#include "platform/machine/types.h"

#include <cstdint>
#include <map>

namespace platform {

class Memory;

class Heap {
public:
    static constexpr uint32_t kMaxBlock = 65528;  // the runtime's largest single block

    struct Mark {
        uint64_t sequence = 0;
    };

    Heap(Memory& memory, uint32_t begin, uint32_t end);

    // Null when no free block is large enough, or size is 0 or above kMaxBlock.
    FarPtr allocate(uint32_t size);
    // Frees a block given with the size it was allocated with; a pointer that is not a live
    // block, or a size that does not match, is ignored.
    void free(FarPtr p, uint32_t size);
    Mark mark() const { return {sequence_}; }
    void release(Mark m);

    uint32_t largestFree() const;  // bytes, as the runtime's MaxAvail
    uint32_t totalFree() const;    // bytes, as MemAvail
    uint8_t* host(FarPtr p);

    uint32_t begin() const { return begin_; }
    uint32_t end() const { return end_; }

private:
    struct Block {
        uint32_t size;
        uint64_t sequence;
    };
    static uint32_t rounded(uint32_t size) { return (size + 7) & ~7u; }
    static FarPtr toFar(uint32_t addr) { return {uint16_t(addr & 0xF), uint16_t(addr >> 4)}; }

    Memory& memory_;
    uint32_t begin_, end_;
    uint64_t sequence_ = 0;
    std::map<uint32_t, Block> live_;  // by linear address
};

}  // namespace platform
