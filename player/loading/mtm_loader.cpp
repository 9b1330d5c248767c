// The MTM loader: header, sample headers and order list. MTM patterns are lists of shared
// tracks, one per channel; the loader records where the tracks, the pattern sequence table
// and the samples lie, and the MTM path of the pattern converter builds the patterns.

#include "player/loading/byte_fields.h"
#include "player/loading/format_loaders.h"
#include "player/loading/load_context.h"
#include "player/loading/module.h"
#include "player/loading/module_file.h"
#include "player/loading/unpacked_pattern.h"

#include <algorithm>
#include <array>

namespace player {

namespace {

constexpr uint32_t kHeaderBytes = 66;
constexpr uint32_t kSampleHeaderBytes = 37;
constexpr uint32_t kOrderEntries = 128;
constexpr uint32_t kTrackBytes = 192;          // 64 rows of 3 bytes
constexpr uint32_t kSequenceEntryBytes = 64;   // 32 track numbers of 16 bits per pattern
constexpr uint8_t kLastLeftPosition = 7;

void setMtmDefaults(Module& m) {
    m.sourceFormat = SourceFormat::Mtm;
    m.rules = kMultiTrackerRules;
    m.samplesSigned = false;
    m.samplesDeltaCoded = false;
    m.globalVolume = 64;
    m.initialSpeed = 6;
    m.initialTempo = 125;
    m.tickRate = 50;
}

bool readHeader(const ByteFields& h, uint16_t& commentLength) {
    Module& m = currentModule();
    LoadContext& c = loadContext();
    c.mtmTrackCount = h.le16(24);
    m.patternCount = uint32_t(h.u8(26)) + 1;
    uint8_t songLength = uint8_t(h.u8(27) + 1);
    commentLength = h.le16(28);
    uint8_t channels = h.u8(33);
    if (channels == 0 || channels > kMaxChannels) return keepFirstError(load_error::kChannelCount), false;
    // The order list has 128 entries: a song cannot reach past them.
    if (songLength == 0 || songLength > kOrderEntries) return keepFirstError(load_error::kSongLength), false;
    m.instrumentCount = h.u8(30);
    if (m.instrumentCount > kMaxInstruments) return keepFirstError(load_error::kTooManyInstruments), false;
    m.lastChannel = uint16_t(channels - 1);
    m.lastOrderIndex = uint8_t(songLength - 1);
    for (int ch = 0; ch < kMaxChannels; ++ch) m.channelPanning[size_t(ch)] = h.u8(34 + size_t(ch)) <= kLastLeftPosition ? -32 : 32;
    return true;
}

void readSampleHeaders(const ByteFields& h, uint32_t sampleDataAt) {
    Module& m = currentModule();
    LoadContext& c = loadContext();
    uint32_t at = sampleDataAt;
    for (int i = 0; i < m.instrumentCount; ++i) {
        size_t base = kSampleHeaderBytes * size_t(i);
        Sample& s = m.samples[size_t(i)];
        s = Sample{};
        s.length = h.le32(base + 22);
        c.sampleFileOffset.set(i, at);
        at = addClamped(at, s.length);
        c.totalSampleBytes += s.length;
        uint32_t loopEnd = h.le32(base + 30);
        s.loopStart = h.le32(base + 26);
        // A loop ending before it starts does not loop.
        s.loopLength = loopEnd > s.loopStart ? loopEnd - s.loopStart : 0;
        uint8_t finetune = h.u8(base + 34);
        s.c4Speed = finetune <= 15 ? kModFinetuneC4Speed[finetune] : kModFinetuneC4Speed[0];
        s.volume = std::min<uint16_t>(h.u8(base + 35), 64);
        s.bits = (h.u8(base + 36) & 1) ? 16 : 8;
        s.fileBits = s.bits;
    }
}

}  // namespace

void loadMtm() {
    Module& m = currentModule();
    LoadContext& c = loadContext();
    playerError().clear();
    setMtmDefaults(m);

    ModuleFile file;
    if (!openModuleFile(file, 1)) return;
    c.fileSize = moduleFileSize(file);
    std::array<uint8_t, kHeaderBytes> header{};
    if (playerError().ok() && c.fileSize < kHeaderBytes) keepFirstError(load_error::kFileTooShort);
    if (playerError().ok()) readRecords(file, header.data(), kHeaderBytes);
    uint16_t commentLength = 0;
    if (!playerError().ok() || !readHeader(ByteFields(header.data(), header.size()), commentLength)) return;

    std::array<uint8_t, kSampleHeaderBytes * kMaxSamples + kOrderEntries> tables{};
    uint32_t tableBytes = kSampleHeaderBytes * m.instrumentCount + kOrderEntries;
    // Without its sample headers and order list the file has nothing to play.
    if (c.fileSize < kHeaderBytes + tableBytes) return keepFirstError(load_error::kFileTooShort);
    readRecords(file, tables.data(), tableBytes);
    closeModuleFile(file);
    if (!playerError().ok()) return;

    c.mtmTrackDataOffset = kHeaderBytes + tableBytes;
    c.mtmSequenceTableOffset = addClamped(c.mtmTrackDataOffset, uint64_t(kTrackBytes) * c.mtmTrackCount);
    uint32_t sampleDataAt = addClamped(c.mtmSequenceTableOffset, uint64_t(kSequenceEntryBytes) * m.patternCount + commentLength);
    ByteFields t(tables.data(), tableBytes);
    readSampleHeaders(t, sampleDataAt);

    uint32_t ordersAt = kSampleHeaderBytes * m.instrumentCount;
    for (uint32_t i = 0; i < kOrderEntries; ++i) m.orderList[i] = t.u8(ordersAt + i);
    c.patternSourceSize.fill(kPatternUnused);
    for (int i = 0; i <= m.lastOrderIndex; ++i) c.patternSourceSize.set(m.orderList[size_t(i)], kPatternEmpty);
    c.largestSourcePattern = unpackedPatternBytes(m.lastChannel + 1);
    c.moduleExtent = addClamped(sampleDataAt, c.totalSampleBytes);
    m.sampleCount = m.instrumentCount;
}

}  // namespace player
