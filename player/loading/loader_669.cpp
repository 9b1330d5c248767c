// The 669 loader: header with the order list and the per-pattern speed and break tables,
// and the sample headers. A 669 song always has 8 channels; the pattern speeds and break
// rows become per-order-position tables for the sequencer.

#include "platform/machine/machine.h"
#include "player/loading/byte_fields.h"
#include "player/loading/format_loaders.h"
#include "player/loading/load_context.h"
#include "player/loading/module.h"
#include "player/loading/module_file.h"

#include <algorithm>
#include <array>

namespace player {

namespace {

constexpr uint32_t kHeaderBytes = 497;
constexpr size_t kSampleCountAt = 110, kPatternCountAt = 111, kOrdersAt = 113, kTemposAt = 241, kBreaksAt = 369;
constexpr int kTableEntries = 128;  // orders, and the patterns that the tables describe
constexpr uint32_t kSampleHeaderBytes = 25;
constexpr uint32_t kPatternBytes = 64 * 8 * 3;

void set669Defaults(Module& m) {
    m.sourceFormat = SourceFormat::Format669;
    m.rules = kComposer669Rules;
    m.samplesSigned = false;
    m.samplesDeltaCoded = false;
    m.globalVolume = 64;
    // Composer 669 ticks at about 31.2 Hz, which is tempo 78 (other players agree on it).
    m.initialTempo = 78;
    m.tickRate = 31;
    m.lastChannel = 7;
    for (int c = 0; c < kMaxChannels; ++c) m.channelPanning[size_t(c)] = ((c + 1) / 2) % 2 ? 32 : -32;
}

// The speed and break tables describe patterns 0..127 only, so an order entry naming a
// higher pattern ends the list as 0xFF does.
uint8_t songLengthOf(const ByteFields& h) {
    int length = 0;
    while (length < kTableEntries && h.u8(kOrdersAt + size_t(length)) < kTableEntries) ++length;
    return uint8_t(length);
}

void readSampleHeaders(const uint8_t* bytes, uint32_t size, uint32_t sampleDataAt) {
    Module& m = currentModule();
    LoadContext& c = loadContext();
    ByteFields h(bytes, size);
    uint32_t at = sampleDataAt;
    for (int i = 0; i < m.instrumentCount; ++i) {
        size_t base = kSampleHeaderBytes * size_t(i);
        Sample& s = m.samples[size_t(i)];
        s = Sample{};
        s.length = h.le32(base + 13);
        c.sampleFileOffset.set(i, at);
        at = addClamped(at, s.length);
        c.totalSampleBytes += s.length;
        uint16_t loopStart = h.le16(base + 17), loopEnd = h.le16(base + 21);
        s.loopStart = loopStart;
        s.loopLength = loopEnd < 0xFFFF && loopEnd > loopStart ? uint32_t(loopEnd - loopStart) : 0;
        s.volume = 64;
        s.c4Speed = k669C4Speed;
        s.bits = 8;
    }
}

void placePatterns(const ByteFields& h, uint32_t patternsAt) {
    Module& m = currentModule();
    LoadContext& c = loadContext();
    c.patternSourceSize.fill(kPatternUnused);
    for (int i = 0; i <= m.lastOrderIndex; ++i) {
        uint8_t p = m.orderList[size_t(i)];
        c.patternSourceSize.set(p, kPatternEmpty);
        m.orderLastRow[size_t(i)] = h.u8(kBreaksAt + p);
        m.orderSpeed[size_t(i)] = h.u8(kTemposAt + p);
    }
    c.largestSourcePattern = kPatternBytes;
    for (uint32_t p = 0; p < m.patternCount && p < uint32_t(kMaxPatterns); ++p) {
        c.patternFileOffset.set(int(p), patternsAt + kPatternBytes * p);
        if (c.patternSourceSize.get(int(p)) == kPatternUnused) continue;
        c.patternSourceSize.set(int(p), uint16_t(kPatternBytes));
        c.patternConvertedSize.set(int(p), uint16_t(kPatternBytes));
        c.sourcePatternTotal += kPatternBytes;
    }
}

}  // namespace

void load669() {
    Module& m = currentModule();
    LoadContext& c = loadContext();
    playerError().clear();
    set669Defaults(m);

    std::array<uint8_t, kHeaderBytes> header{};
    std::array<uint8_t, kSampleHeaderBytes * kMaxSamples> sampleHeaders{};
    {
        ModuleFile file;
        if (!openModuleFile(file, 1)) return;
        c.fileSize = moduleFileSize(file);
        if (playerError().ok() && c.fileSize < kHeaderBytes) keepFirstError(load_error::kFileTooShort);
        if (playerError().ok()) readRecords(file, header.data(), kHeaderBytes);
        ByteFields h(header.data(), header.size());
        m.instrumentCount = h.u8(kSampleCountAt);
        // The Module holds 128 Samples.
        if (m.instrumentCount > kMaxSamples) keepFirstError(load_error::kTooManyInstruments);
        if (c.fileSize < kHeaderBytes + kSampleHeaderBytes * m.instrumentCount) keepFirstError(load_error::kFileTooShort);
        if (playerError().ok()) readRecords(file, sampleHeaders.data(), kSampleHeaderBytes * m.instrumentCount);
        closeModuleFile(file);
    }
    if (!playerError().ok()) return;
    ByteFields h(header.data(), header.size());
    m.patternCount = h.u8(kPatternCountAt);
    for (int i = 0; i < kTableEntries; ++i) m.orderList[size_t(i)] = h.u8(kOrdersAt + size_t(i));
    uint8_t songLength = songLengthOf(h);
    m.initialSpeed = h.u8(kTemposAt + std::min<uint8_t>(m.orderList[0], kTableEntries - 1));

    uint32_t patternsAt = kHeaderBytes + kSampleHeaderBytes * m.instrumentCount;
    uint32_t sampleDataAt = patternsAt + kPatternBytes * m.patternCount;
    readSampleHeaders(sampleHeaders.data(), uint32_t(sampleHeaders.size()), sampleDataAt);
    if (songLength == 0) return keepFirstError(load_error::kSongLength);
    m.lastOrderIndex = uint8_t(songLength - 1);
    placePatterns(h, patternsAt);
    c.moduleExtent = addClamped(sampleDataAt, c.totalSampleBytes);
    if (c.fileSize < sampleDataAt) return keepFirstError(load_error::kFileTooShort);
    m.sampleCount = m.instrumentCount;
}

}  // namespace player
