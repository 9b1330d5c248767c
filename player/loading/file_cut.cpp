#include "player/loading/file_cut.h"

#include "player/loading/module.h"

#include <algorithm>
#include <array>

namespace player {

namespace {

void markCounted(FileCut& cut, CutItem item, int number) {
    switch (item) {
    case CutItem::Pattern:
        if (number >= 0 && number < kMaxPatterns) cut.patterns.set(size_t(number));
        break;
    case CutItem::Instrument:
        if (number >= 1 && number <= kMaxInstruments) cut.instruments.set(size_t(number - 1));
        break;
    case CutItem::Sample:
        if (number >= 1 && number <= kMaxSamples) cut.samples.set(size_t(number - 1));
        break;
    case CutItem::None: break;
    }
}

// XM: the instrument (from 1) whose samples include Sample `index`; the Samples are kept in
// instrument order from each instrument's first sample on.
std::array<int, kMaxSamples> xmSampleOwners(const Module& m) {
    std::array<int, kMaxSamples> owner{};
    for (int i = 0; i < m.instrumentCount; ++i) {
        const uint8_t first = m.instruments[size_t(i)].firstSample;
        if (first == kNoSample) continue;
        for (int s = first / 2; s < kMaxSamples; ++s) owner[size_t(s)] = i + 1;
    }
    return owner;
}

// The length of a Sample whose file holds only `held` of its data bytes.
uint32_t lengthHeld(const Sample& s, uint32_t held) {
    // Stereo data keeps its length, which says where the right side starts: the points whose
    // right side is missing are silent (the sample loader reads nothing past the file's end).
    if (s.channels == 2) return s.length;
    if (s.modPlugAdpcm) {
        if (held < kAdpcmTableBytes) return 0;
        return uint32_t(std::min<uint64_t>(s.length, uint64_t(held - kAdpcmTableBytes) * 2));
    }
    return s.bits == 16 ? held & ~1u : held;
}

// The bytes of the file a Sample's data takes; none for an S3M empty slot.
uint64_t dataBytes(const Module& m, const Sample& s) {
    if (m.sourceFormat == SourceFormat::S3m && s.length == kEmptySampleSlot) return 0;
    return sampleFileBytes(s);
}

std::string counted(size_t count, const char* one, const char* many, const char* state) {
    return std::to_string(count) + " " + (count == 1 ? one : many) + (count == 1 ? " is " : " are ") + state;
}

const char* itemName(CutItem item) {
    switch (item) {
    case CutItem::Pattern: return "pattern";
    case CutItem::Instrument: return "instrument";
    case CutItem::Sample: return "sample";
    case CutItem::None: break;
    }
    return "";
}

}  // namespace

uint32_t bytesInFile(uint32_t offset, uint64_t bytes) {
    const uint32_t size = loadContext().fileSize;
    if (offset >= size) return 0;
    return uint32_t(std::min<uint64_t>(bytes, size - offset));
}

uint32_t noteItemData(CutItem item, int number, uint32_t offset, uint64_t bytes, bool count) {
    const uint32_t held = bytesInFile(offset, bytes);
    if (held != bytes) noteItemCut(item, number, offset, count);
    return held;
}

void noteItemCut(CutItem item, int number, uint32_t offset, bool count) {
    LoadContext& c = loadContext();
    FileCut& cut = c.cut;
    if (cut.item == CutItem::None || offset < cut.offset) {
        cut.item = item;
        cut.number = number;
        cut.offset = offset;
        cut.inside = offset < c.fileSize;
    }
    if (count) markCounted(cut, item, number);
}

void cutSamplesToFile() {
    Module& m = currentModule();
    LoadContext& c = loadContext();
    const bool xm = m.sourceFormat == SourceFormat::Xm;
    const std::array<int, kMaxSamples> owner = xm ? xmSampleOwners(m) : std::array<int, kMaxSamples>{};
    for (int i = 0; i < m.sampleCount; ++i) {
        Sample& s = m.samples[size_t(i)];
        const uint64_t bytes = dataBytes(m, s);
        if (bytes == 0) continue;
        const CutItem item = xm ? CutItem::Instrument : CutItem::Sample;
        const uint32_t held = noteItemData(item, xm ? owner[size_t(i)] : i + 1, c.sampleFileOffset.get(i), bytes);
        if (held == bytes) continue;
        // The memory the samples need counts what the file holds (of stereo data, its bytes).
        const uint32_t length = lengthHeld(s, held);
        const uint64_t lost = s.channels == 2 ? bytes - held : s.length - length;
        c.totalSampleBytes -= std::min(c.totalSampleBytes, lost);
        s.length = length;
    }
    if (fileIsCut()) c.moduleExtent = std::min(c.moduleExtent, c.fileSize);
}

void noteNamedSlot(int number) {
    if (number >= 1 && number <= kMaxInstruments) loadContext().cut.named.set(size_t(number - 1));
}

bool fileIsCut() { return loadContext().cut.item != CutItem::None; }

bool nothingLeftToPlay() {
    if (!fileIsCut()) return false;
    const Module& m = currentModule();
    for (int i = 0; i < m.sampleCount; ++i) {
        if (dataBytes(m, m.samples[size_t(i)]) > 0) return false;
    }
    return true;
}

std::string fileCutWarning() {
    const FileCut& cut = loadContext().cut;
    if (cut.item == CutItem::None) return {};
    std::string s = std::string("the file ends ") + (cut.inside ? "inside " : "before ") + itemName(cut.item) + " " +
                    std::to_string(cut.number);
    std::string missing;
    auto add = [&](const std::string& part) { missing += (missing.empty() ? "" : " and ") + part; };
    // Of the instruments and samples, those the patterns name: the others are never heard.
    const size_t instruments = (cut.instruments & cut.named).count(), samples = (cut.samples & cut.named).count();
    if (cut.patterns.any()) add(counted(cut.patterns.count(), "pattern", "patterns", "incomplete"));
    if (instruments) add(counted(instruments, "instrument", "instruments", "silent"));
    if (samples) add(counted(samples, "sample", "samples", "silent"));
    if (missing.empty()) missing = "nothing the song plays is missing";
    return s + "; " + missing;
}

}  // namespace player
