// The S3M loader: header, channel settings, order list, instrument headers and pattern
// lengths. Pattern and sample data stay in the file; their places and sizes are recorded for
// the pattern converter and the sample loader. Only sampled instruments are played: AdLib
// instruments make the load fail; stereo samples are mixed to mono by the sample loader.

#include "player/loading/byte_fields.h"
#include "player/loading/file_cut.h"
#include "player/loading/format_loaders.h"
#include "player/loading/load_context.h"
#include "player/loading/module.h"
#include "player/loading/module_file.h"

#include <algorithm>
#include <array>

namespace player {

namespace {

constexpr uint32_t kHeaderBytes = 96;
constexpr uint32_t kInstrumentHeaderBytes = 80;
// The most that 64 rows of packed data can take: 32 entries of 6 bytes and a row end each.
constexpr uint32_t kLargestPattern = kDefaultRows * (kMaxChannels * 6 + 1);
static_assert(kLargestPattern == 12352);
constexpr uint32_t kEmptyPatternFileBytes = 66;  // what an empty pattern takes in the file
constexpr uint8_t kOrderSkip = 0xFE;
constexpr int kImpulseTracker = 3;
constexpr uint8_t kOrderEnd = 0xFF;
constexpr uint8_t kChannelUnused = 255;
constexpr uint8_t kLastLeftSetting = 7;       // settings 0..7 are the left channels

// File header fields.
namespace header_field {
constexpr size_t kOrderCount = 32, kInstrumentCount = 34, kPatternCount = 36, kTrackerVersion = 40, kFormatVersion = 42,
                 kGlobalVolume = 48, kInitialSpeed = 49, kInitialTempo = 50, kChannelSettings = 64;
}

// Instrument header fields.
namespace instrument_field {
constexpr size_t kType = 0, kDataPointerHigh = 13, kDataPointer = 14, kLength = 16, kLoopBegin = 20,
                 kLoopEnd = 24, kVolume = 28, kFlags = 31, kC2Speed = 32;
}

namespace instrument_flag {
constexpr uint8_t kLoop = 0x01;
constexpr uint8_t kStereo = 0x02;
constexpr uint8_t k16Bit = 0x04;
}  // namespace instrument_flag

// The tables after the header: the order list, then the instrument and pattern
// parapointers. The Module keeps 256 order positions, so only the first 256 orders are read;
// the parapointers are read from where they lie, after all orders.
struct S3mTables {
    std::array<uint8_t, kMaxOrders> orders{};
    std::array<uint16_t, kMaxInstruments> instruments{};
    std::array<uint16_t, kMaxPatterns> patterns{};
    int orderCount = 0;
};

bool readHeader(ModuleFile& file, uint16_t& orderCount, uint8_t& patternCount) {
    Module& m = currentModule();
    if (loadContext().fileSize < kHeaderBytes) return keepFirstError(load_error::kFileTooShort), false;
    std::array<uint8_t, kHeaderBytes> header{};
    readRecords(file, header.data(), kHeaderBytes);
    if (!playerError().ok()) return false;
    ByteFields h(header.data(), header.size());
    orderCount = h.le16(header_field::kOrderCount);
    if (orderCount == 0) return keepFirstError(load_error::kSongLength), false;
    m.instrumentCount = h.u8(header_field::kInstrumentCount);
    if (m.instrumentCount > kMaxInstruments) return keepFirstError(load_error::kTooManyInstruments), false;
    patternCount = h.u8(header_field::kPatternCount);
    m.samplesSigned = h.u8(header_field::kFormatVersion) == 1;
    // The tracker that saved the file, in the version word's upper four bits (3: Impulse
    // Tracker).
    if ((h.le16(header_field::kTrackerVersion) >> 12) == kImpulseTracker) m.rules = kImpulseTrackerS3mRules;
    // Playback scales by the global volume as a fraction of 64.
    m.globalVolume = std::min<uint8_t>(h.u8(header_field::kGlobalVolume), 64);
    m.initialSpeed = h.u8(header_field::kInitialSpeed);
    m.initialTempo = h.u8(header_field::kInitialTempo);
    m.tickRate = uint8_t(m.initialTempo * 2 / 5);
    int enabled = 0;
    for (int c = 0; c < kMaxChannels; ++c) {
        uint8_t setting = h.u8(header_field::kChannelSettings + size_t(c));
        // Settings of 16 and more (AdLib, disabled, unused) count as right.
        m.channelPanning[size_t(c)] = setting <= kLastLeftSetting ? -32 : 32;
        if (setting != kChannelUnused) ++enabled;
        else loadContext().s3mUnusedChannels |= 1u << c;
    }
    m.s3mChannelLimit = uint8_t(enabled - 1);
    return true;
}

bool readTables(ModuleFile& file, uint16_t orderCount, uint8_t patternCount, S3mTables& t) {
    const Module& m = currentModule();
    t.orderCount = std::min<int>(orderCount, kMaxOrders);
    readRecords(file, t.orders.data(), uint32_t(t.orderCount));
    std::array<uint8_t, 2 * (kMaxInstruments + kMaxPatterns)> pointers{};
    uint32_t pointerBytes = 2 * (uint32_t(m.instrumentCount) + patternCount);
    // Without its whole order list and parapointers the file says nothing it can play.
    if (loadContext().fileSize < kHeaderBytes + uint32_t(orderCount) + pointerBytes)
        return keepFirstError(load_error::kFileTooShort), false;
    if (!seekModuleFile(file, kHeaderBytes + uint32_t(orderCount))) return false;
    readRecords(file, pointers.data(), pointerBytes);
    if (!playerError().ok()) return false;
    ByteFields p(pointers.data(), pointerBytes);
    for (int i = 0; i < m.instrumentCount; ++i) t.instruments[size_t(i)] = p.le16(2 * size_t(i));
    for (int i = 0; i < patternCount; ++i) t.patterns[size_t(i)] = p.le16(2 * (size_t(m.instrumentCount) + size_t(i)));
    return true;
}

// Walks the orders up to the first 0xFF: patterns are stored and marked used, 0xFE skip
// markers are kept; the list ends at the last pattern entry.
bool readOrderList(const S3mTables& t) {
    Module& m = currentModule();
    LoadContext& c = loadContext();
    c.patternSourceSize.fill(kPatternUnused);
    bool playable = false;
    int lastReal = 0;
    for (int i = 0; i < t.orderCount && t.orders[size_t(i)] != kOrderEnd; ++i) {
        uint8_t entry = t.orders[size_t(i)];
        m.orderList[size_t(i)] = entry;
        playable = true;
        if (entry == kOrderSkip) continue;
        lastReal = i;
        c.patternSourceSize.set(entry, kPatternEmpty);
    }
    if (!playable) return keepFirstError(load_error::kS3mNoPlayableOrder), false;
    m.lastOrderIndex = uint8_t(lastReal);
    return true;
}

bool readInstrument(ModuleFile& file, int i, uint16_t parapointer) {
    Module& m = currentModule();
    LoadContext& c = loadContext();
    std::array<uint8_t, kInstrumentHeaderBytes> bytes{};
    Sample& s = m.samples[size_t(i)];
    s = Sample{};
    const uint32_t headerAt = uint32_t(parapointer) * 16;
    if (noteItemData(CutItem::Sample, i + 1, headerAt, kInstrumentHeaderBytes) < kInstrumentHeaderBytes) {
        // The file ends before this header does: an empty slot.
        s.length = kEmptySampleSlot;
        return true;
    }
    if (!seekModuleFile(file, headerAt)) return false;
    readRecords(file, bytes.data(), kInstrumentHeaderBytes);
    if (!playerError().ok()) return false;
    ByteFields h(bytes.data(), bytes.size());
    uint8_t type = h.u8(instrument_field::kType), flags = h.u8(instrument_field::kFlags);
    if (type > 1) return keepFirstError(load_error::kS3mNotSample), false;

    // The sample's parapointer has 24 bits: a high byte, then the low word.
    uint32_t dataAt = ((uint32_t(h.u8(instrument_field::kDataPointerHigh)) << 16) | h.le16(instrument_field::kDataPointer)) * 16;
    c.sampleFileOffset.set(i, dataAt);
    s.bits = (flags & instrument_flag::k16Bit) ? 16 : 8;
    s.fileBits = s.bits;
    s.channels = (flags & instrument_flag::kStereo) ? 2 : 1;
    s.fileChannels = s.channels;
    s.c4Speed = h.le16(instrument_field::kC2Speed);
    uint32_t length = h.le32(instrument_field::kLength);
    uint16_t loopStart = h.le16(instrument_field::kLoopBegin), loopEnd = h.le16(instrument_field::kLoopEnd);
    s.loopStart = loopStart;
    s.loopLength = (flags & instrument_flag::kLoop) && loopEnd > loopStart ? uint32_t(loopEnd - loopStart) : 0;
    s.volume = std::min<uint16_t>(h.u8(instrument_field::kVolume), 64);
    // The header counts length and loop in sample points: two bytes each for 16-bit data, and
    // a stereo sample stores `length` points of its left side, then as many of its right. The
    // Module counts bytes in the file, a point of both sides together, as the sample loader
    // reads them before it mixes and narrows them.
    uint32_t pointBytes = (s.bits == 16 ? 2 : 1) * s.channels;
    uint64_t fileBytes = uint64_t(length) * pointBytes;
    s.length = type == 0 ? kEmptySampleSlot : uint32_t(std::min<uint64_t>(fileBytes, kEmptySampleSlot - 1));
    s.loopStart *= pointBytes;
    s.loopLength *= pointBytes;
    c.totalSampleBytes += fileBytes;
    if (length > 0) c.moduleExtent = std::max(c.moduleExtent, addClamped(dataAt, fileBytes));
    return true;
}

// A pattern's data is read from after its length word up to the end of the file, at most
// as much as 64 rows can take: the length word does not say where the rows end (see
// convertS3mPattern), so the converter parses them.
bool readPatternLengths(ModuleFile& file, const S3mTables& t, uint8_t patternCount) {
    LoadContext& c = loadContext();
    for (int p = 0; p < patternCount; ++p) {
        if (c.patternSourceSize.get(p) == kPatternUnused) continue;
        uint32_t at = uint32_t(t.patterns[size_t(p)]) * 16;
        // Parapointer 0 would be the file header: the pattern is absent, as is one whose
        // length word lies past the end of the file.
        uint32_t dataAt = at + 2;
        uint32_t dataSize = at != 0 && dataAt < c.fileSize ? std::min(c.fileSize - dataAt, kLargestPattern) : 0;
        // One the file ends before is missing; one it ends inside is noted by the converter.
        if (at != 0) noteItemData(CutItem::Pattern, p, at, 2);
        uint16_t length = 0;
        if (dataSize > 0) {
            uint8_t word[2] = {};
            if (!seekModuleFile(file, at)) return false;
            readRecords(file, word, 2);
            if (!playerError().ok()) return false;
            length = uint16_t(word[0] | (word[1] << 8));
        }
        c.patternFileOffset.set(p, dataAt);
        c.patternLengthWord.set(p, length);
        if (dataSize > 0) {
            c.patternSourceSize.set(p, uint16_t(dataSize));
            c.patternConvertedSize.set(p, uint16_t(dataSize));
            c.largestSourcePattern = std::max(c.largestSourcePattern, dataSize);
            // The pattern's bytes in the file as if the word did not count itself: at most two
            // too many, never too few.
            c.sourcePatternTotal += 2 + std::min<uint32_t>(length, dataSize);
        } else {
            c.sourcePatternTotal += kEmptyPatternFileBytes;
        }
    }
    return true;
}

bool readS3m(ModuleFile& file) {
    Module& m = currentModule();
    LoadContext& c = loadContext();
    c.fileSize = moduleFileSize(file);
    uint16_t orderCount = 0;
    uint8_t patternCount = 0;
    if (!playerError().ok() || !readHeader(file, orderCount, patternCount)) return false;
    S3mTables t;
    if (!readTables(file, orderCount, patternCount, t) || !readOrderList(t)) return false;
    for (int i = 0; i < m.instrumentCount; ++i) {
        if (!readInstrument(file, i, t.instruments[size_t(i)])) return false;
    }
    if (!readPatternLengths(file, t, patternCount)) return false;
    m.patternCount = patternCount;
    m.sampleCount = m.instrumentCount;
    return true;
}

}  // namespace

void loadS3m() {
    Module& m = currentModule();
    playerError().clear();
    m.sourceFormat = SourceFormat::S3m;
    m.rules = kScreamTracker3Rules;
    m.samplesDeltaCoded = false;
    ModuleFile file;
    if (!openModuleFile(file, 1)) return;
    readS3m(file);
    closeModuleFile(file);
}

}  // namespace player
