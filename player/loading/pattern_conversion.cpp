// The preparation and the general path of the pattern conversion.

#include "player/loading/pattern_conversion.h"

#include "platform/machine/machine.h"
#include "player/loading/file_cut.h"
#include "player/loading/load_context.h"
#include "player/loading/module_file.h"

#include <algorithm>
#include <cstring>

namespace player {

namespace {

using platform::FarPtr;

void prepare() {
    Module& m = currentModule();
    if (m.sourceFormat == SourceFormat::S3m) m.lastChannel = 0;  // rebuilt from the pattern data
    if (m.linearFrequencies) {
        for (int n = 0; n < kNoteCount; ++n) m.noteValues[size_t(n)] = uint16_t(64 * n);
    } else if (m.sourceFormat != SourceFormat::S3m) {
        for (int n = 0; n < kNoteCount; ++n) m.noteValues[size_t(n)] = uint16_t(kPeriodPitchBase - kPeriodTable[size_t(n)]);
    }
    m.instrumentUsed.fill(false);
}

bool orderListNames(const Module& m, int pattern) {
    for (int i = 0; i <= m.lastOrderIndex; ++i) {
        if (m.orderList[size_t(i)] == pattern) return true;
    }
    return false;
}

uint32_t emptyPatternRows(const Module& m, int pattern) {
    if (m.sourceFormat == SourceFormat::Xm && uint32_t(pattern) < loadContext().filePatternCount)
        return std::max<uint32_t>(kDefaultRows, uint32_t(m.patternLastRow[size_t(pattern)]) + 1);
    return kDefaultRows;
}

struct Buffers {
    FarPtr work, scratch;
    uint32_t workBytes = 0, scratchBytes = 0;
};

bool convertOne(ModuleFile& file, const PatternFormat& format, Buffers& b, int p) {
    LoadContext& c = loadContext();
    uint16_t sourceSize = c.patternSourceSize.get(p);
    if (sourceSize == kPatternUnused) return true;
    if (sourceSize == kPatternEmpty) {
        if (storePattern(p, nullptr, emptyPatternRows(currentModule(), p))) return true;
        keepFirstError(load_error::kPatternHeap);
        return false;
    }
    uint32_t want = std::min<uint32_t>(sourceSize, b.workBytes), got = 0;
    uint8_t* work = platform::pc().memory.at(b.work);
    if (format.read) {
        got = format.read(file, p, work, want);
    } else if (seekModuleFile(file, c.patternFileOffset.get(p))) {
        readRecords(file, work, want, &got);
    }
    if (!playerError().ok()) return false;
    // The file ends inside the pattern: what it holds is converted, the rest is empty.
    if (got < sourceSize) noteItemCut(CutItem::Pattern, p, c.patternFileOffset.get(p));
    uint8_t* scratch = b.scratch.isNull() ? nullptr : platform::pc().memory.at(b.scratch);
    ConvertedPattern out = format.convert(work, std::min<uint32_t>(got, sourceSize), p, scratch, b.scratchBytes);
    if (storePattern(p, out.data, out.size)) return true;
    keepFirstError(load_error::kPatternHeap);
    return false;
}

void convertGeneral() {
    Module& m = currentModule();
    LoadContext& c = loadContext();
    platform::Heap& heap = platform::pc().heap;
    const PatternFormat* format = patternFormat(m.sourceFormat);
    if (!format) {
        keepFirstError(load_error::kUnknownFormat);
        return;
    }
    ModuleFile file;
    if (!openModuleFile(file, 1)) return;
    Buffers b;
    b.workBytes = c.largestSourcePattern + kWorkSlack;
    b.scratchBytes = format->scratchBytes ? format->scratchBytes(c.largestSourcePattern) : 0;
    b.work = heap.allocate(b.workBytes);
    if (b.scratchBytes) b.scratch = heap.allocate(b.scratchBytes);
    bool ok = !b.work.isNull() && (b.scratchBytes == 0 || !b.scratch.isNull());
    if (!ok) keepFirstError(load_error::kPatternHeap);
    for (int p = 0; ok && p < kMaxPatterns; ++p) {
        if (uint32_t(p) < m.patternCount || orderListNames(m, p)) ok = convertOne(file, *format, b, p);
    }
    if (ok && m.sourceFormat == SourceFormat::S3m && m.s3mChannelLimit < m.lastChannel) m.lastChannel = m.s3mChannelLimit;
    heap.free(b.scratch, b.scratchBytes);
    heap.free(b.work, b.workBytes);
    if (ok) {
        for (int i = 0; i <= m.lastOrderIndex; ++i) {
            uint8_t entry = m.orderList[size_t(i)];
            m.orderPatterns[size_t(i)] = entry >= 0xFE ? FarPtr{} : FarPtr::fromPacked(c.patternPointer.get(entry));
        }
    }
    closeModuleFile(file);
}

}  // namespace

bool storePattern(int pattern, const uint8_t* data, uint32_t size) {
    platform::Heap& heap = platform::pc().heap;
    LoadContext& c = loadContext();
    if (size == 0 || size > kMaxPatternBytes || heap.largestFree() < size + 4) return false;
    FarPtr block = heap.allocate(size);
    if (block.isNull()) return false;
    uint8_t* to = platform::pc().memory.at(block);
    if (data) std::memcpy(to, data, size);
    else std::memset(to, 0, size);
    c.patternPointer.set(pattern, block.packed());
    c.patternConvertedSize.set(pattern, uint16_t(size));
    return true;
}

const PatternFormat* patternFormat(SourceFormat format) {
    static constexpr PatternFormat kXm{xmScratchBytes, convertXmPattern};
    static constexpr PatternFormat kS3m{nullptr, convertS3mPattern};
    static constexpr PatternFormat kMod{modScratchBytes, convertModPattern, readModPattern};
    static constexpr PatternFormat k669{scratchBytes669, convert669Pattern};
    switch (format) {
    case SourceFormat::Xm: return &kXm;
    case SourceFormat::S3m: return &kS3m;
    case SourceFormat::Mod: return &kMod;
    case SourceFormat::Format669: return &k669;
    default: return nullptr;
    }
}

void convertPatterns() {
    prepare();
    if (currentModule().sourceFormat == SourceFormat::Mtm) convertMtmPatterns();
    else convertGeneral();
}

}  // namespace player
