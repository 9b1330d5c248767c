// The MTM path of the pattern conversion: every pattern the order list uses is assembled
// from its tracks (one shared 64-row track per channel, named in the pattern sequence
// table), checked like a MOD pattern and packed.

#include "platform/machine/machine.h"
#include "player/loading/file_cut.h"
#include "player/loading/load_context.h"
#include "player/loading/module_file.h"
#include "player/loading/pattern_conversion.h"
#include "player/loading/unpacked_pattern.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace player {

namespace {

using platform::FarPtr;

constexpr uint32_t kTrackBytes = 192;
constexpr uint32_t kSequenceEntryBytes = 64;
constexpr int kNoteBase = 24;  // MTM note 1 is note index 25

struct HeapBlock {
    FarPtr at;
    uint32_t bytes = 0;

    bool allocate(uint32_t size) {
        bytes = size;
        at = platform::pc().heap.allocate(size);
        return !at.isNull();
    }
    void free() {
        platform::pc().heap.free(at, bytes);
        at = {};
    }
    uint8_t* data() const { return platform::pc().memory.at(at); }
};

// The track most recently read; neighbouring channels of a pattern often share one.
struct TrackReader {
    ModuleFile& file;
    std::array<uint8_t, kTrackBytes> bytes{};
    uint32_t loaded = 0;  // track number held, 0 for none

    // False on a file error, or error 25 when the file ends inside the track.
    bool read(uint32_t track, std::array<uint8_t, kTrackBytes>& out) {
        const LoadContext& c = loadContext();
        // Track 0 is the empty track; a number past the file's tracks names nothing either.
        if (track == 0 || track > c.mtmTrackCount) {
            out.fill(0);
            return true;
        }
        if (track != loaded) {
            if (!seekModuleFile(file, c.mtmTrackDataOffset + (track - 1) * kTrackBytes)) return false;
            uint32_t got = 0;
            readRecords(file, bytes.data(), kTrackBytes, &got);
            if (!playerError().ok()) return false;
            if (got < kTrackBytes) return keepFirstError(load_error::kPatternDataShort), false;
            loaded = track;
        }
        out = bytes;
        return true;
    }
};

UnpackedCell convertCell(const uint8_t* b, Module& m) {
    int note = b[0] >> 2;
    int instrument = ((b[0] & 3) << 4) | (b[1] >> 4);
    UnpackedCell c;
    c.effect = b[1] & 0x0F;
    c.parameter = b[2];
    if (note != 0) c.note = uint8_t((note + kNoteBase) * 2);
    if (instrument != 0 && instrument <= m.instrumentCount) {
        noteNamedSlot(instrument);
        int index = instrument - 1;
        m.instrumentUsed[size_t(index)] = true;
        if (m.samples[size_t(index)].length != 0) c.instrument = uint8_t(index * 2);
    }
    if (c.effect == effect::kSetVolume && c.parameter > 64) c.parameter = 64;
    else if (c.effect == effect::kSetSpeedTempo && c.parameter == 0) c.effect = 0;
    else if ((c.effect == effect::kPortamentoUp || c.effect == effect::kPortamentoDown) && c.parameter == 0) c.effect = 0;
    return c;
}

bool buildPattern(TrackReader& tracks, const uint8_t* sequence, uint8_t* cells) {
    Module& m = currentModule();
    int channels = m.lastChannel + 1;
    std::array<uint8_t, kTrackBytes> track{};
    for (int ch = 0; ch < channels; ++ch) {
        uint32_t number = uint32_t(sequence[2 * ch] | (sequence[2 * ch + 1] << 8));
        if (!tracks.read(number, track)) return false;
        for (int row = 0; row < kDefaultRows; ++row) {
            writeUnpackedCell(cells, row, ch, channels, convertCell(&track[size_t(row) * 3], m));
        }
    }
    return true;
}

bool convertAll(ModuleFile& file, const HeapBlock& sequence, const HeapBlock& work, const HeapBlock& scratch) {
    Module& m = currentModule();
    LoadContext& c = loadContext();
    TrackReader tracks{file};
    for (uint32_t p = 0; p < m.patternCount && p < uint32_t(kMaxPatterns); ++p) {
        if (c.patternSourceSize.get(int(p)) == kPatternUnused) continue;
        if (!buildPattern(tracks, sequence.data() + p * kSequenceEntryBytes, work.data())) return false;
        uint32_t size = packUnpackedPattern(work.data(), m.lastChannel + 1, scratch.data(), scratch.bytes);
        if (!storePattern(int(p), scratch.data(), size)) return keepFirstError(load_error::kPatternHeap), false;
    }
    // An order entry naming a pattern the file lacks plays 64 empty rows.
    for (int i = 0; i <= m.lastOrderIndex; ++i) {
        uint8_t p = m.orderList[size_t(i)];
        if (c.patternPointer.get(p) == 0 && !storePattern(p, nullptr, kDefaultRows))
            return keepFirstError(load_error::kPatternHeap), false;
        m.orderPatterns[size_t(i)] = FarPtr::fromPacked(c.patternPointer.get(p));
    }
    return true;
}

bool readSequence(ModuleFile& file, const HeapBlock& sequence) {
    if (!seekModuleFile(file, loadContext().mtmSequenceTableOffset)) return false;
    uint32_t got = 0;
    readRecords(file, sequence.at, sequence.bytes, &got);
    if (!playerError().ok()) return false;
    if (got < sequence.bytes) return keepFirstError(load_error::kPatternDataShort), false;
    return true;
}

}  // namespace

void convertMtmPatterns() {
    Module& m = currentModule();
    ModuleFile file;
    if (!openModuleFile(file, 1)) return;
    int channels = m.lastChannel + 1;
    uint32_t patterns = std::min<uint32_t>(m.patternCount, kMaxPatterns);
    HeapBlock sequence, work, scratch;
    bool ok = sequence.allocate(patterns * kSequenceEntryBytes) && work.allocate(unpackedPatternBytes(channels)) &&
              scratch.allocate(packedPatternBound(channels));
    if (!ok) keepFirstError(load_error::kPatternHeap);
    ok = ok && readSequence(file, sequence) && convertAll(file, sequence, work, scratch);
    if (!scratch.at.isNull()) scratch.free();
    if (!work.at.isNull()) work.free();
    if (!sequence.at.isNull()) sequence.free();
    closeModuleFile(file);
}

}  // namespace player
