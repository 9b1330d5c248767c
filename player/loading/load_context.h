// What a load keeps while it runs, for the loaders, the pattern converter, the sample loader
// and the memory placement (playback never reads it): the file's name and size, the per-
// pattern and per-sample tables on the heap, and the running totals.
#pragma once

#include "platform/machine/types.h"
#include "player/loading/mod_signatures.h"
#include "player/loading/module.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <string>

namespace player {

// A table of N little-endian values of type T in one heap block.
template <typename T, int N>
class HeapTable {
public:
    static constexpr uint32_t kBytes = uint32_t(sizeof(T)) * N;

    bool allocate();
    void free();
    bool present() const { return !block_.isNull(); }
    T get(int i) const;
    void set(int i, T value);
    void fill(T value);

private:
    platform::FarPtr block_;
};

// What a cut file lacks (see file_cut.h): the item the file's end falls inside or before (the
// lowest in the file of those whose data reaches past the end), and which of the song's
// patterns, instruments (XM) and samples lack data.
enum class CutItem : uint8_t { None, Pattern, Instrument, Sample };

struct FileCut {
    CutItem item = CutItem::None;
    int number = 0;                    // as trackers show it: patterns from 0, the others from 1
    uint32_t offset = 0xFFFFFFFF;      // where the item starts in the file
    bool inside = false;               // the file ends inside the item, not before it
    std::bitset<kMaxPatterns> patterns;
    std::bitset<kMaxInstruments> instruments;
    std::bitset<kMaxSamples> samples;
    // The slots (XM instruments, the other formats' samples) that pattern cells name, valid or
    // not: only their lack is heard.
    std::bitset<kMaxInstruments> named;
};

inline constexpr uint16_t kPatternUnused = 0;         // the order list does not use the pattern
inline constexpr uint16_t kPatternEmpty = 0xFFFF;     // used, but empty or absent

struct LoadContext {
    std::string fileName;                // upper-cased by format detection
    uint32_t fileSize = 0;

    HeapTable<uint32_t, kMaxSamples> sampleFileOffset;
    HeapTable<uint16_t, kMaxPatterns> patternSourceSize;
    HeapTable<uint16_t, kMaxPatterns> patternConvertedSize;
    HeapTable<uint32_t, kMaxPatterns> patternPointer;    // packed far pointers
    HeapTable<uint32_t, kMaxPatterns> patternFileOffset;
    // S3M: the 16-bit length word before each pattern's data. Files disagree on whether it
    // counts itself, so the converter takes it as a bound only (see convertS3mPattern).
    HeapTable<uint16_t, kMaxPatterns> patternLengthWord;

    uint32_t filePatternCount = 0;       // patterns the file declares (XM)
    uint64_t totalSampleBytes = 0;       // file length of every sample
    uint32_t sourcePatternTotal = 0;
    uint32_t moduleExtent = 0;           // file offset just past the last byte loading needs
    uint32_t largestSourcePattern = 0;
    uint32_t largestSampleRoom = 0;      // stored length, with an unrolled loop's mirrored points

    // MTM: where the shared tracks and the pattern sequence table lie, and the track count.
    uint32_t mtmTrackDataOffset = 0;
    uint32_t mtmSequenceTableOffset = 0;
    uint32_t mtmTrackCount = 0;

    // S3M: bit c set when channel c's setting is 255 (unused); its pattern entries are dropped.
    uint32_t s3mUnusedChannels = 0;

    // MOD: how the patterns lie in the file (mod_signatures.h); for the track layout, the four
    // track numbers of each order position, where the tracks begin and how many there are.
    ModPatterns modPatterns = ModPatterns::Rows;
    std::array<uint8_t, kMaxOrders * kModTrackChannels> modTracks{};
    uint32_t modTrackDataOffset = 0;
    uint32_t modTrackCount = 0;

    FileCut cut;
};

LoadContext& loadContext();

// Forgets what a loader recorded (the table entries, offsets and totals) but keeps the file
// name and the tables themselves, so that a loader tried after a failed one starts afresh.
void clearLoadRecords();

// Saturating 32-bit sum, for file positions and totals computed from untrusted lengths.
inline uint32_t addClamped(uint32_t a, uint64_t b) {
    uint64_t s = uint64_t(a) + b;
    return s > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(s);
}

}  // namespace player
