#include "platform/services/heap.h"

#include "platform/machine/memory.h"

#include <algorithm>
#include <cassert>

namespace platform {

Heap::Heap(Memory& memory, uint32_t begin, uint32_t end) : memory_(memory), begin_(begin), end_(end) {}

FarPtr Heap::allocate(uint32_t size) {
    if (size == 0 || size > kMaxBlock) return {};
    uint32_t need = rounded(size);
    uint32_t cursor = begin_;
    for (auto& [addr, block] : live_) {
        if (addr - cursor >= need) break;
        cursor = addr + block.size;
    }
    if (end_ - cursor < need) return {};
    live_.emplace(cursor, Block{need, ++sequence_});
    return toFar(cursor);
}

void Heap::free(FarPtr p, uint32_t size) {
    auto it = live_.find(p.linear());
    if (it == live_.end() || it->second.size != rounded(size)) return;
    live_.erase(it);
}

void Heap::release(Mark m) {
    // A mark comes from this heap's own past: nothing can be released to a later one.
    assert(m.sequence <= sequence_);
    std::erase_if(live_, [&](const auto& entry) { return entry.second.sequence > m.sequence; });
}

uint32_t Heap::largestFree() const {
    uint32_t best = 0, cursor = begin_;
    for (const auto& [addr, block] : live_) {
        best = std::max(best, addr - cursor);
        cursor = addr + block.size;
    }
    best = std::max(best, end_ - cursor);
    return best;
}

uint32_t Heap::totalFree() const {
    uint32_t used = 0;
    for (const auto& entry : live_) used += entry.second.size;
    return (end_ - begin_) - used;
}

uint8_t* Heap::host(FarPtr p) { return memory_.at(p); }

}  // namespace platform
