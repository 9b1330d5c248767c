#include "player/loading/load_context.h"

#include "platform/machine/machine.h"

namespace player {

template <typename T, int N>
bool HeapTable<T, N>::allocate() {
    block_ = platform::pc().heap.allocate(kBytes);
    if (!block_.isNull()) fill(T{});
    return !block_.isNull();
}

template <typename T, int N>
void HeapTable<T, N>::free() {
    if (!block_.isNull()) platform::pc().heap.free(block_, kBytes);
    block_ = {};
}

template <typename T, int N>
T HeapTable<T, N>::get(int i) const {
    if (block_.isNull() || i < 0 || i >= N) return T{};
    const platform::Memory& memory = platform::pc().memory;
    uint32_t at = block_.linear() + uint32_t(i) * sizeof(T);
    if constexpr (sizeof(T) == 2) return T(memory.read16(at));
    else return T(memory.read32(at));
}

template <typename T, int N>
void HeapTable<T, N>::set(int i, T value) {
    if (block_.isNull() || i < 0 || i >= N) return;
    platform::Memory& memory = platform::pc().memory;
    uint32_t at = block_.linear() + uint32_t(i) * sizeof(T);
    if constexpr (sizeof(T) == 2) memory.write16(at, uint16_t(value));
    else memory.write32(at, uint32_t(value));
}

template <typename T, int N>
void HeapTable<T, N>::fill(T value) {
    for (int i = 0; i < N; ++i) set(i, value);
}

template class HeapTable<uint16_t, kMaxPatterns>;
template class HeapTable<uint32_t, kMaxPatterns>;
template class HeapTable<uint32_t, kMaxSamples>;

LoadContext& loadContext() { return platform::programUnit<LoadContext>(); }

void clearLoadRecords() {
    LoadContext& c = loadContext();
    c.sampleFileOffset.fill(0);
    c.patternSourceSize.fill(0);
    c.patternConvertedSize.fill(0);
    c.patternPointer.fill(0);
    c.patternFileOffset.fill(0);
    c.patternLengthWord.fill(0);
    c.fileSize = 0;
    c.filePatternCount = 0;
    c.totalSampleBytes = 0;
    c.sourcePatternTotal = 0;
    c.moduleExtent = 0;
    c.largestSourcePattern = 0;
    c.largestSampleRoom = 0;
    c.mtmTrackDataOffset = 0;
    c.mtmSequenceTableOffset = 0;
    c.mtmTrackCount = 0;
    c.s3mUnusedChannels = 0;
    c.modPatterns = ModPatterns::Rows;
    c.modTracks.fill(0);
    c.modTrackDataOffset = 0;
    c.modTrackCount = 0;
    c.cut = FileCut{};
}

}  // namespace player
