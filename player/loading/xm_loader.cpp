// The XM loader: header, pattern headers, instruments and sample headers. Pattern and
// sample data stay in the file; their places and sizes are recorded for the pattern
// converter and the sample loader.

#include "platform/machine/machine.h"
#include "player/loading/byte_fields.h"
#include "player/loading/file_cut.h"
#include "player/loading/format_loaders.h"
#include "player/loading/load_context.h"
#include "player/loading/module.h"
#include "player/loading/module_file.h"

#include <algorithm>

namespace player {

namespace {

using platform::FarPtr;

constexpr uint32_t kWorkBufferBytes = 1084;
// The header proper starts at byte 60 with its own size; FastTracker 2 writes 276 (its fields
// and a 256-entry order table), OpenMPT also writes compact headers with only the orders the
// song has. The pattern headers follow where the header says it ends.
constexpr uint32_t kHeaderSizeAt = 60;
constexpr uint32_t kHeaderFieldBytes = 20;       // size, song length ... default tempo
constexpr uint32_t kLongestHeader = 276;         // the fields and 256 orders: all that is read
constexpr uint32_t kPatternHeaderBytes = 9;
constexpr uint32_t kLargestPattern = 40960;      // larger packed patterns play empty
constexpr uint32_t kInstrumentHeadBytes = 29;    // size, name, type, sample count
constexpr uint32_t kInstrumentFieldsEnd = 243;   // past the fadeout and reserved word
constexpr uint32_t kSampleHeaderBytes = 40;
constexpr uint8_t kModPlugAdpcmMark = 0xAD;      // in the sample header's reserved byte

// File header fields (the fixed 60 bytes, then the header proper).
namespace header_field {
constexpr size_t kVersionMinor = 58, kSongLength = 64, kChannelCount = 68, kPatternCount = 70,
                 kInstrumentCount = 72, kFlags = 74, kInitialSpeed = 76, kInitialTempo = 78, kOrders = 80;
}

// Pattern header fields.
namespace pattern_field {
constexpr size_t kRowCount = 5, kPackedSize = 7;
}

// Instrument header fields.
namespace instrument_field {
constexpr size_t kHeaderSize = 0, kSampleCount = 27, kSampleHeaderSize = 29, kSampleNumbers = 33,
                 kVolumePoints = 129, kPanningPoints = 177, kVolumePointCount = 225, kPanningPointCount = 226,
                 kVolumeSustain = 227, kVolumeLoopStart = 228, kVolumeLoopEnd = 229, kPanningSustain = 230,
                 kPanningLoopStart = 231, kPanningLoopEnd = 232, kVolumeType = 233, kPanningType = 234,
                 kVibratoType = 235, kVibratoSweep = 236, kVibratoDepth = 237, kVibratoRate = 238, kFadeout = 239;
}

struct XmLoad {
    ModuleFile file;
    FarPtr work;
    FarPtr record;
    uint32_t position = 0;
    uint32_t keptSamples = 0;
    uint32_t highestNamedPattern = 0;

    uint8_t* workBytes() { return platform::pc().memory.at(work); }
    ByteFields workFields(uint32_t size) { return ByteFields(workBytes(), std::min(size, kWorkBufferBytes)); }
};

// Ends the loader with its own error number; the file is closed first (keeping an earlier
// file error, if any).
void fail(XmLoad& x, LoadError error) {
    keepFirstError(error);
    closeModuleFile(x.file);
}

// The header's size as the file gives it, checked: it must hold its own fields, and the file
// must hold it (a file that ends inside its header or order table has nothing to play).
bool checkHeaderSize(XmLoad& x, uint32_t headerSize) {
    if (headerSize < kHeaderFieldBytes) return fail(x, load_error::kXmHeaderSize), false;
    if (uint64_t(kHeaderSizeAt) + headerSize > loadContext().fileSize) return fail(x, load_error::kFileTooShort), false;
    return true;
}

bool readHeader(XmLoad& x) {
    Module& m = currentModule();
    const uint32_t fileSize = loadContext().fileSize;
    if (fileSize < kHeaderSizeAt + kHeaderFieldBytes) return fail(x, load_error::kFileTooShort), false;
    readRecords(x.file, x.work, kHeaderSizeAt + kLongestHeader);
    if (!playerError().ok()) return false;
    if (x.workFields(kHeaderSizeAt).u8(header_field::kVersionMinor) < 4) return fail(x, load_error::kXmVersion), false;
    const uint32_t headerSize = x.workFields(kHeaderSizeAt + 4).le32(kHeaderSizeAt);
    if (!checkHeaderSize(x, headerSize)) return false;
    // Only the header's own bytes: what lies after a compact header is pattern data.
    const uint32_t orderBytes = std::min<uint32_t>(headerSize, kLongestHeader) - kHeaderFieldBytes;
    ByteFields h = x.workFields(kHeaderSizeAt + kHeaderFieldBytes + orderBytes);
    x.position = kHeaderSizeAt + headerSize;
    // The song has no more orders than the header holds.
    uint8_t songLength = uint8_t(std::min<uint32_t>(h.u8(header_field::kSongLength), orderBytes));
    uint8_t instrumentCount = h.u8(header_field::kInstrumentCount);
    uint8_t lastChannel = uint8_t(h.u8(header_field::kChannelCount) - 1);  // a count of 0 wraps past the limit too
    if (songLength == 0) return fail(x, load_error::kSongLength), false;
    if (instrumentCount > kMaxInstruments) return fail(x, load_error::kTooManyInstruments), false;
    loadContext().filePatternCount = h.le16(header_field::kPatternCount);
    m.instrumentCount = instrumentCount;
    m.initialSpeed = h.u8(header_field::kInitialSpeed);
    m.initialTempo = h.u8(header_field::kInitialTempo);
    m.tickRate = uint8_t(m.initialTempo * 2 / 5);
    if (lastChannel >= kMaxChannels) return fail(x, load_error::kChannelCount), false;
    m.lastChannel = lastChannel;
    if (h.le16(header_field::kFlags) & 1) {  // linear frequencies
        m.linearFrequencies = true;
        for (int i = 0; i < kLinearFrequencyEntries; ++i) m.linearFrequencyTable[size_t(i)] = linearFrequency(i);
    }
    m.lastOrderIndex = uint8_t(songLength - 1);
    for (int i = 0; i < kMaxOrders; ++i) m.orderList[size_t(i)] = h.u8(header_field::kOrders + size_t(i));
    return true;
}

void markUsedPatterns(XmLoad& x) {
    Module& m = currentModule();
    LoadContext& c = loadContext();
    for (int ch = 0; ch <= m.lastChannel; ++ch) m.channelPanning[size_t(ch)] = 0;
    c.patternSourceSize.fill(kPatternUnused);
    for (int i = 0; i <= m.lastOrderIndex; ++i) {
        uint8_t p = m.orderList[size_t(i)];
        c.patternSourceSize.set(p, kPatternEmpty);
        x.highestNamedPattern = std::max<uint32_t>(x.highestNamedPattern, p);
    }
}

// Pattern headers follow one another from the end of the file header, each directly after
// the previous pattern's data.
// Only the first 256 can be named by the order list; the others are walked to find where
// the instruments begin.
bool readPatternHeaders(XmLoad& x) {
    Module& m = currentModule();
    LoadContext& c = loadContext();
    uint8_t header[kPatternHeaderBytes];
    for (uint32_t p = 0; p < c.filePatternCount; ++p) {
        // A header the file lacks: an empty pattern of the usual 64 rows.
        uint16_t rows = kDefaultRows, packedSize = 0;
        const uint32_t headerAt = x.position;
        if (x.position < c.fileSize) {
            if (!seekModuleFile(x.file, x.position)) return false;
            readRecords(x.file, header, kPatternHeaderBytes);
            if (!playerError().ok()) return false;
            ByteFields h(header, sizeof header);
            rows = h.le16(pattern_field::kRowCount);
            packedSize = h.le16(pattern_field::kPackedSize);
        }
        x.position = addClamped(x.position, kPatternHeaderBytes);
        uint32_t dataOffset = x.position;
        x.position = addClamped(x.position, packedSize);
        const bool used = p < kMaxPatterns && c.patternSourceSize.get(int(p)) != kPatternUnused;
        noteItemData(CutItem::Pattern, int(p), headerAt, uint64_t(kPatternHeaderBytes) + packedSize, used);
        if (p >= kMaxPatterns) continue;
        c.patternFileOffset.set(int(p), dataOffset);
        m.patternLastRow[p] = uint8_t(rows - 1);
        if (c.patternSourceSize.get(int(p)) == kPatternUnused) continue;
        if (packedSize <= kLargestPattern) {
            if (packedSize != 0) c.patternSourceSize.set(int(p), packedSize);
            c.largestSourcePattern = std::max<uint32_t>(c.largestSourcePattern, packedSize);
            c.patternConvertedSize.set(int(p), packedSize);
            c.sourcePatternTotal += packedSize;
        } else {
            c.sourcePatternTotal += 64;
        }
    }
    return true;
}

// Copies one envelope out of the instrument header; its points get a heap block only when
// the envelope is on.
bool readEnvelope(const ByteFields& h, Envelope& e, size_t typeAt, size_t pointsAt, size_t countAt,
                  size_t sustainAt, size_t loopStartAt, size_t loopEndAt) {
    e = Envelope{};
    e.type = h.u8(typeAt);
    if (!(e.type & envelope_type::kOn)) return true;
    e.points = platform::pc().heap.allocate(kEnvelopeBytes);
    if (e.points.isNull()) return false;
    uint8_t* points = platform::pc().memory.at(e.points);
    for (size_t i = 0; i < kEnvelopeBytes; ++i) points[i] = h.u8(pointsAt + i);
    // More points than the block holds would send playback past it.
    e.pointCount = std::min<uint8_t>(h.u8(countAt), kEnvelopePoints);
    e.sustainPoint = h.u8(sustainAt);
    e.loopStartPoint = h.u8(loopStartAt);
    e.loopEndPoint = h.u8(loopEndAt);
    return true;
}

bool readEnvelopes(const ByteFields& h, Instrument& ins) {
    using namespace instrument_field;
    ins.fadeout = h.le16(kFadeout);
    ins.vibrato = {h.u8(kVibratoType), h.u8(kVibratoSweep), h.u8(kVibratoDepth), h.u8(kVibratoRate)};
    return readEnvelope(h, ins.volumeEnvelope, kVolumeType, kVolumePoints, kVolumePointCount, kVolumeSustain,
                        kVolumeLoopStart, kVolumeLoopEnd) &&
           readEnvelope(h, ins.panningEnvelope, kPanningType, kPanningPoints, kPanningPointCount, kPanningSustain,
                        kPanningLoopStart, kPanningLoopEnd);
}

// The sample map, when notes play different samples. Returns the highest sample named, or -1
// when the heap cannot hold the map.
int readSampleMap(const ByteFields& h, Instrument& ins, uint8_t sampleCount, uint32_t counter) {
    ins.sampleMap = {};
    if (sampleCount <= 1) return 0;
    ins.sampleMap = platform::pc().heap.allocate(kXmNoteCount);
    if (ins.sampleMap.isNull()) return -1;
    uint8_t* map = platform::pc().memory.at(ins.sampleMap);
    int highest = 0;
    for (int n = 0; n < kXmNoteCount; ++n) {
        uint8_t entry = h.u8(instrument_field::kSampleNumbers + size_t(n));
        if (entry >= sampleCount) entry = 0;
        highest = std::max<int>(highest, entry);
        map[n] = uint8_t((entry + counter) * 2);
    }
    if (highest == 0) {
        platform::pc().heap.free(ins.sampleMap, kXmNoteCount);
        ins.sampleMap = {};
    }
    return highest;
}

void fillSample(const ByteFields& s, Sample& out) {
    uint8_t type = s.u8(14);
    out = Sample{};
    out.length = s.le32(0);
    out.loopStart = s.le32(4);
    out.loopLength = (type & 3) ? s.le32(8) : 0;
    // Type 3 names no loop of its own; other players play it as ping-pong, and so does this one.
    out.pingPong = (type & 2) != 0;
    out.volume = std::min<uint16_t>(s.u8(12), 64);
    out.finetune = s.s8(13);
    out.bits = (type & 0x10) ? 16 : 8;
    out.fileBits = out.bits;
    out.panning = s.u8(15);
    out.relativeNote = s.s8(16);
    // The finetune tunes the note's period in both frequency modes (as FastTracker 2 has it),
    // so every sample plays C-4 at 8363 Hz.
    out.c4Speed = kLinearC4Speed;
    out.modPlugAdpcm = s.u8(17) == kModPlugAdpcmMark && out.bits == 8;
}

// Reads the sample headers of one instrument and keeps the samples its map can reach.
bool readSamples(XmLoad& x, uint32_t headersAt, uint8_t sampleCount, uint16_t headerSize, int highest) {
    Module& m = currentModule();
    LoadContext& c = loadContext();
    uint32_t take = std::min<uint32_t>(headerSize, kSampleHeaderBytes);
    for (uint32_t s = 0; s < sampleCount; ++s) {
        if (!seekModuleFile(x.file, addClamped(headersAt, uint64_t(s) * headerSize))) return false;
        readRecords(x.file, x.record, take);
        if (!playerError().ok()) return false;
        ByteFields h(platform::pc().memory.at(x.record), take);
        Sample header;
        fillSample(h, header);
        const uint64_t fileBytes = sampleFileBytes(header);
        if (int(s) <= highest) {
            if (x.keptSamples >= kMaxSamples) return fail(x, load_error::kTooManyXmSamples), false;
            m.samples[x.keptSamples] = header;
            c.sampleFileOffset.set(int(x.keptSamples), x.position);
            ++x.keptSamples;
            // Its points in memory; what the file lacks of them is taken off after the loader.
            c.totalSampleBytes += header.length;
        } else {
            // Never played: only what the file holds of it counts.
            c.totalSampleBytes += bytesInFile(x.position, fileBytes);
        }
        x.position = addClamped(x.position, fileBytes);
    }
    return true;
}

enum class Step { Next, Stop, Failed };

// `number`: the instrument's, from 1.
Step readInstrument(XmLoad& x, Instrument& ins, int number) {
    LoadContext& c = loadContext();
    using namespace instrument_field;
    if (x.keptSamples >= kMaxSamples) return fail(x, load_error::kTooManyXmSamples), Step::Failed;
    if (x.position >= c.fileSize) return Step::Stop;
    uint32_t start = x.position;
    if (!seekModuleFile(x.file, start)) return Step::Failed;
    readRecords(x.file, x.work, kInstrumentHeadBytes);
    if (!playerError().ok()) return Step::Failed;
    // A header shorter than its first fields still occupies them.
    uint32_t headerSize = std::max(x.workFields(kInstrumentHeadBytes).le32(kHeaderSize), kInstrumentHeadBytes);
    noteItemData(CutItem::Instrument, number, start, headerSize);
    x.position = addClamped(start, headerSize);
    uint8_t sampleCount = x.workFields(kInstrumentHeadBytes).u8(kSampleCount);
    if (sampleCount == 0) return Step::Next;

    ins.firstSample = uint8_t(x.keptSamples * 2);
    uint32_t fieldBytes = std::min(headerSize, kInstrumentFieldsEnd);
    readRecords(x.file, x.workBytes() + kInstrumentHeadBytes, fieldBytes - kInstrumentHeadBytes);
    if (!playerError().ok()) return Step::Failed;
    ByteFields h = x.workFields(fieldBytes);
    uint16_t sampleHeaderSize = h.le16(kSampleHeaderSize);
    if (!readEnvelopes(h, ins)) return fail(x, load_error::kHeapAtStart), Step::Failed;
    uint32_t headersAt = x.position;
    noteItemData(CutItem::Instrument, number, headersAt, uint64_t(sampleCount) * sampleHeaderSize);
    x.position = addClamped(x.position, uint64_t(sampleCount) * sampleHeaderSize);
    int highest = readSampleMap(h, ins, sampleCount, x.keptSamples);
    if (highest < 0) return fail(x, load_error::kHeapAtStart), Step::Failed;

    uint32_t rememberedCount = x.keptSamples, rememberedPosition = x.position;
    if (!readSamples(x, headersAt, sampleCount, sampleHeaderSize, highest)) return Step::Failed;
    if (x.position == rememberedPosition) {
        // No sample of the instrument has data: it plays nothing.
        x.keptSamples = rememberedCount;
        ins.firstSample = kNoSample;
    }
    return Step::Next;
}

bool readInstruments(XmLoad& x) {
    Module& m = currentModule();
    for (auto& ins : m.instruments) ins = Instrument{};
    for (int i = 0; i < m.instrumentCount; ++i) {
        Step step = readInstrument(x, m.instruments[size_t(i)], i + 1);
        if (step == Step::Failed) return false;
        if (step == Step::Stop) {
            // The file ends before this instrument: it and the ones after it are silent.
            for (int j = i; j < m.instrumentCount; ++j) noteItemData(CutItem::Instrument, j + 1, x.position, 1);
            break;
        }
    }
    return true;
}

void finish(XmLoad& x) {
    Module& m = currentModule();
    LoadContext& c = loadContext();
    m.sampleCount = uint8_t(x.keptSamples);
    for (int i = 0; i <= m.lastOrderIndex; ++i) {
        uint8_t p = m.orderList[size_t(i)];
        m.orderLastRow[size_t(i)] = p >= c.filePatternCount ? uint8_t(kDefaultRows - 1) : m.patternLastRow[p];
    }
    m.patternCount = x.highestNamedPattern + 1;
    closeModuleFile(x.file);
    c.moduleExtent = x.position;
}

}  // namespace

void loadXm() {
    Module& m = currentModule();
    playerError().clear();
    m.sourceFormat = SourceFormat::Xm;
    m.rules = kFastTracker2Rules;
    m.samplesDeltaCoded = true;
    m.samplesSigned = false;
    m.globalVolume = 64;

    platform::Heap& heap = platform::pc().heap;
    XmLoad x;
    x.work = heap.allocate(kWorkBufferBytes);
    x.record = heap.allocate(kSampleHeaderBytes);
    if (x.work.isNull() || x.record.isNull()) {
        keepFirstError(load_error::kHeapAtStart);
    } else if (openModuleFile(x.file, 1)) {
        loadContext().fileSize = moduleFileSize(x.file);
        if (playerError().ok() && readHeader(x)) {
            markUsedPatterns(x);
            if (readPatternHeaders(x) && readInstruments(x)) finish(x);
        }
        closeModuleFile(x.file);
    }
    heap.free(x.record, kSampleHeaderBytes);
    heap.free(x.work, kWorkBufferBytes);
}

}  // namespace player
