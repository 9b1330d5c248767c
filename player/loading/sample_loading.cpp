#include "player/loading/sample_loading.h"

#include "drivers/ems_driver.h"
#include "drivers/xms_driver.h"
#include "platform/machine/machine.h"
#include "player/loading/load_context.h"
#include "player/loading/module_file.h"
#include "player/loading/sample_placement.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <vector>

namespace player {

namespace {

using platform::FarPtr;

constexpr uint32_t kLoadBufferSlack = 513;
constexpr uint32_t kLargestLoadBuffer = 64513;

struct SampleLoad {
    ModuleFile file;
    FarPtr buffer;
    uint32_t bufferBytes = 0;
    bool endOfFile = false;
    uint32_t xmsAddress = 0;
    std::vector<drivers::EmsArea> emsAreas;  // taken by this load
};

// Reads up to `bytes` of a sample's data into `to` unless the file has already ended; the
// rest reads as 0. Returns the bytes that came from the file.
uint32_t readData(SampleLoad& l, uint8_t* to, uint32_t bytes) {
    if (bytes == 0) return 0;
    if (l.endOfFile) {
        std::memset(to, 0, bytes);
        return 0;
    }
    uint32_t got = 0;
    readRecords(l.file, to, bytes, &got);
    if (got < bytes) l.endOfFile = true;
    return got;
}

uint32_t readSampleFrom(SampleLoad& l, int index, uint8_t* to, uint32_t bytes) {
    if (l.endOfFile || bytes == 0) return readData(l, to, bytes);
    if (!seekModuleFile(l.file, loadContext().sampleFileOffset.get(index))) return 0;
    return readData(l, to, bytes);
}

// ModPlug's ADPCM: a table of 16 signed deltas, then one 4-bit table index per point, the low
// nibble of each byte first; each point is the running sum of the deltas. The first `points`
// are decoded into `to` as signed 8-bit values; returns the points the file gave.
uint32_t readAdpcmSample(SampleLoad& l, int index, uint8_t* to, uint32_t points) {
    if (points == 0) return 0;
    std::vector<uint8_t> packed(kAdpcmTableBytes + (uint64_t(points) + 1) / 2);
    const uint32_t got = readSampleFrom(l, index, packed.data(), uint32_t(packed.size()));
    const uint32_t valid = got <= kAdpcmTableBytes ? 0 : std::min(points, (got - kAdpcmTableBytes) * 2);
    uint8_t sum = 0;
    for (uint32_t i = 0; i < valid; ++i) {
        const uint8_t code = packed[kAdpcmTableBytes + i / 2];
        sum = uint8_t(sum + packed[(i & 1) ? code >> 4 : code & 0x0F]);
        to[i] = sum;
    }
    std::memset(to + valid, 0, points - valid);
    return valid;
}

// The first `bytes` of a sample's data. Stereo data lies in the file as the left side, then
// the right: as much of each side is read, the left into the first half of `to`, the right
// into the second. Returns the bytes that came from the file, for stereo data counted as
// twice the bytes read of each side (a point is valid only when both of its sides are).
uint32_t readSample(SampleLoad& l, int index, const Sample& s, uint8_t* to, uint32_t bytes) {
    if (s.modPlugAdpcm) return readAdpcmSample(l, index, to, bytes);
    if (s.channels == 1) return readSampleFrom(l, index, to, bytes);
    uint32_t side = bytes / 2;
    uint32_t left = readSampleFrom(l, index, to, side);
    if (!playerError().ok()) return 0;
    // Past the left side: a side is half the sample's length in the file.
    uint32_t rightAt = addClamped(loadContext().sampleFileOffset.get(index), s.length / 2);
    uint32_t right = 0;
    if (!l.endOfFile && side > 0) {
        if (!seekModuleFile(l.file, rightAt)) return 0;
        right = readData(l, to + side, side);
    } else {
        std::memset(to + side, 0, side);
    }
    return 2 * std::min(left, right);
}

void failEms(SampleLoad& l, LoadError error) {
    closeModuleFile(l.file);
    for (auto it = l.emsAreas.rbegin(); it != l.emsAreas.rend(); ++it) drivers::emsFreeArea(*it);
    l.emsAreas.clear();
    keepFirstError(error);
}

// Conversion, then the unrolled ping-pong loop, then the guard area after it.
void finishSampleData(const Module& m, Sample& s, uint8_t* data, uint32_t valid) {
    convertSampleData(m, s, data, valid);
    unrollPingPongLoop(s, data);
    padSample(s, data);
}

bool loadConventional(SampleLoad& l, int index, Sample& s) {
    const Module& m = currentModule();
    // The placement checked the whole module extent; many small samples with their guard
    // areas can still outgrow the heap.
    uint32_t room = sampleRoom(s);
    FarPtr block = platform::pc().heap.allocate(room + kGuardBytes);
    if (block.isNull()) {
        keepFirstError(load_error::kSampleMemory);
        return false;
    }
    uint8_t* data = platform::pc().memory.at(block);
    uint32_t valid = readSample(l, index, s, data, s.storedLength);
    if (!playerError().ok()) return false;
    finishSampleData(m, s, data, valid);
    s.dataStart = block.packed();
    return true;
}

bool loadEms(SampleLoad& l, int index, Sample& s) {
    const Module& m = currentModule();
    drivers::EmsArea area;
    // The storage limit keeps the room within one 64 KB block, and the load buffer holds it.
    uint32_t room = sampleRoom(s);
    assert(room + kGuardBytes <= l.bufferBytes);
    if (drivers::emsAllocateArea(uint16_t(room + kGuardBytes), area) != 0) {
        failEms(l, load_error::kEmsAllocation);
        return false;
    }
    l.emsAreas.push_back(area);
    uint8_t* buffer = platform::pc().memory.at(l.buffer);
    uint32_t valid = readSample(l, index, s, buffer, s.storedLength);
    if (!playerError().ok()) return false;
    finishSampleData(m, s, buffer, valid);
    FarPtr where;
    if (drivers::emsMapArea(area, where) != 0) {
        failEms(l, load_error::kEmsMapping);
        return false;
    }
    std::memcpy(platform::pc().memory.at(where), buffer, s.storedLength + kGuardBytes);
    drivers::EmsAreaInfo info = drivers::emsAreaInfo(area);
    s.dataStart = where.packed();
    s.emsHandle = info.handle;
    s.emsFirstPage = uint8_t(info.offset / drivers::kEmsPageBytes);
    s.emsLastPage = uint8_t(std::min<uint32_t>(3, (uint32_t(info.offset) + info.size) / drivers::kEmsPageBytes));
    return true;
}

// The data read in pieces through the load buffer and moved to the current XMS address, which
// advances past them. Returns the bytes that came from the file.
uint32_t readXmsPieces(SampleLoad& l, int index, const Sample& s) {
    uint32_t piece = std::min(s.storedLength, kXmsPieceBytes), valid = 0;
    uint8_t* buffer = platform::pc().memory.at(l.buffer);
    // Stereo data comes from S3M files only, whose storage limit keeps it to one piece.
    assert(s.channels == 1 || s.storedLength <= kXmsPieceBytes);
    for (uint32_t done = 0; done < s.storedLength; done += piece) {
        uint32_t bytes = std::min(piece, s.storedLength - done);
        valid += done == 0 ? readSample(l, index, s, buffer, bytes) : readData(l, buffer, bytes);
        if (!playerError().ok()) return 0;
        drivers::copyToExtended(l.buffer, l.xmsAddress, uint16_t(bytes));
        l.xmsAddress += bytes;
    }
    return valid;
}

bool loadXms(SampleLoad& l, int index, Sample& s) {
    const Module& m = currentModule();
    const XmsSampleBlock& block = xmsSampleBlock();
    uint64_t blockEnd = uint64_t(block.address) + uint64_t(block.kilobytes) * 1024;
    uint32_t room = sampleRoom(s);
    if (uint64_t(l.xmsAddress) + room + kGuardBytes > blockEnd) {
        keepFirstError(load_error::kSampleMemory);  // cannot happen with the block's size rule
        return false;
    }
    s.dataStart = l.xmsAddress;
    uint8_t* data = drivers::flatMemory(s.dataStart, room + kGuardBytes);
    if (!data) {
        keepFirstError(load_error::kSampleMemory);
        return false;
    }
    uint32_t valid = 0;
    if (s.modPlugAdpcm) {
        // Decoded straight into its place: the file's bytes are fewer than the points.
        valid = readAdpcmSample(l, index, data, s.storedLength);
        l.xmsAddress += s.storedLength;
    } else {
        valid = readXmsPieces(l, index, s);
    }
    if (!playerError().ok()) return false;
    // The pieces were the bytes read; the mirrored points of an unrolled loop come after them.
    l.xmsAddress += room - s.storedLength + kGuardBytes;
    finishSampleData(m, s, data, valid);
    s.dataEnd = s.dataStart + (s.loops ? s.loopStart + s.loopLength : s.storedLength);
    s.loopStartAddress = s.dataStart + s.loopStart;
    return true;
}

bool allocateLoadBuffer(SampleLoad& l) {
    uint32_t largest = loadContext().largestSampleRoom;
    l.bufferBytes = largest > kConventionalSampleLimit ? kLargestLoadBuffer : largest + kLoadBufferSlack;
    platform::Heap& heap = platform::pc().heap;
    if (heap.largestFree() < l.bufferBytes + 4) return false;
    l.buffer = heap.allocate(l.bufferBytes);
    return !l.buffer.isNull();
}

// S3M stereo data, the left side's points followed by the right's, each of the file's width
// and encoding: each pair becomes its average (rounded down), in the same width and encoding,
// so that the steps after it see mono data. `valid` counts the bytes read of both sides; it
// and the Sample's lengths become those of one side.
void mixStereoToMono(const Module& m, Sample& s, uint8_t* data, uint32_t& valid) {
    uint32_t pointBytes = s.bits == 16 ? 2 : 1;
    uint32_t points = s.storedLength / (2 * pointBytes), validPoints = std::min(valid, s.storedLength) / (2 * pointBytes);
    // Averaging offset (unsigned) values gives the offset average, so only the reading differs.
    auto point = [&](uint32_t at) -> int32_t {
        if (pointBytes == 1) return m.samplesSigned ? int32_t(int8_t(data[at])) : int32_t(data[at]);
        uint16_t v = uint16_t(data[at] | (data[at + 1] << 8));
        return m.samplesSigned ? int32_t(int16_t(v)) : int32_t(v);
    };
    uint32_t right = points * pointBytes;
    // Each point is written where its left side was read, before its right side is reached.
    for (uint32_t i = 0; i < points; ++i) {
        uint32_t at = i * pointBytes;
        int32_t mixed = i < validPoints ? (point(at) + point(right + at)) >> 1 : 0;
        data[at] = uint8_t(mixed);
        if (pointBytes == 2) data[at + 1] = uint8_t(mixed >> 8);
    }
    valid = validPoints * pointBytes;
    s.storedLength /= 2;
    s.loopStart /= 2;
    s.loopLength /= 2;
    s.channels = 1;
}

// S3M and MTM 16-bit data: little-endian points, each narrowed to its upper byte (with the
// sign change of unsigned data), so that the mixer plays it as it plays 8-bit data.
void narrow16BitSample(const Module& m, Sample& s, uint8_t* data, uint32_t valid) {
    uint32_t values = s.storedLength / 2, validValues = valid / 2;
    uint8_t signChange = m.samplesSigned ? 0 : 0x80;
    for (uint32_t i = 0; i < values; ++i) data[i] = i < validValues ? uint8_t(data[2 * i + 1] + signChange) : 0;
    s.storedLength /= 2;
    s.loopStart /= 2;
    s.loopLength /= 2;
    s.bits = 8;
}

// The points an unrolled ping-pong loop of `points` adds after the loop end: the loop played
// backward, turning points and all (each is heard twice in a row, as other players play it),
// so the unrolled loop is twice as long.
uint32_t mirroredPoints(uint32_t points) { return points > 2 ? points : 0; }

// Unrolling writes the mirrored points over what followed the loop end, which is never played,
// so the data is cut at the loop end. A loop of two points or fewer, or one whose unrolled
// data would not fit the storage limit (the 64000 bytes of conventional and EMS storage),
// plays forward instead.
void decidePingPong(Sample& s, uint32_t limit) {
    uint32_t pointBytes = s.bits == 16 ? 2 : 1;
    if (!s.loops || s.loopLength / pointBytes <= 2) {
        s.pingPong = false;
        return;
    }
    uint32_t stored = std::min(s.storedLength, s.loopStart + s.loopLength);
    uint64_t room = uint64_t(stored) + (pointBytes == 1 ? mirroredPoints(s.loopLength) : 0);
    if (room > limit) {
        s.pingPong = false;
        return;
    }
    s.storedLength = stored;
}

}  // namespace

uint32_t sampleStorageLimit(const Module& m) {
    if (m.sourceFormat == SourceFormat::S3m || m.sampleStorage != SampleStorage::Xms) return kConventionalSampleLimit;
    return kXmsSampleLimit;
}

void decideStoredLength(Sample& s, uint32_t limit) {
    s.storedLength = std::min(s.length, limit);
    uint64_t loopEnd = uint64_t(s.loopStart) + s.loopLength;
    s.loops = 0;
    if (s.loopLength > 2 && s.loopStart < s.storedLength) {
        s.loops = 1;
        if (loopEnd > s.storedLength) s.loopLength = s.storedLength - s.loopStart;
    }
    if (s.loopStart > 0 && s.loopLength > 0 && loopEnd < limit && loopEnd < s.storedLength)
        s.storedLength = uint32_t(loopEnd);
    if (s.pingPong) decidePingPong(s, limit);
}

void decideStoredLengths() {
    Module& m = currentModule();
    uint32_t limit = sampleStorageLimit(m), largest = 0;
    for (int i = 0; i < m.sampleCount; ++i) {
        decideStoredLength(m.samples[size_t(i)], limit);
        largest = std::max(largest, sampleRoom(m.samples[size_t(i)]));
    }
    loadContext().largestSampleRoom = largest;
}

uint32_t sampleRoom(const Sample& s) {
    if (!s.pingPong || s.bits == 16) return s.storedLength;
    return s.storedLength + mirroredPoints(s.loopLength);
}

uint32_t unrolledLoopBytes(const Module& m, uint32_t limit) {
    uint32_t total = 0;
    for (int i = 0; i < m.sampleCount; ++i) {
        Sample s = m.samples[size_t(i)];
        if (!s.pingPong) continue;
        decideStoredLength(s, limit);
        total = addClamped(total, sampleRoom(s) - s.storedLength);
    }
    return total;
}

bool sampleIsLoaded(const Module& m, int sample) {
    if (sample < 0 || sample >= m.sampleCount) return false;
    if (m.sourceFormat == SourceFormat::Xm) return true;
    if (!m.instrumentUsed[size_t(sample)]) return false;
    if (m.sourceFormat == SourceFormat::S3m) return true;
    return m.samples[size_t(sample)].storedLength > 4;
}

void convertSampleData(const Module& m, Sample& s, uint8_t* data, uint32_t valid) {
    if (s.channels == 2) mixStereoToMono(m, s, data, valid);
    uint32_t bytes = s.storedLength;
    valid = std::min(valid, bytes);
    std::memset(data + valid, 0, bytes - valid);
    if (s.modPlugAdpcm) return;  // decoded while read: signed 8-bit already
    if (m.samplesDeltaCoded && s.bits == 16) {
        uint32_t values = bytes / 2, validValues = valid / 2;
        uint16_t sum = 0;
        for (uint32_t i = 0; i < values; ++i) {
            if (i < validValues) {
                sum = uint16_t(sum + (data[2 * i] | (data[2 * i + 1] << 8)));
                data[i] = uint8_t(sum >> 8);
            } else {
                data[i] = 0;
            }
        }
        s.storedLength /= 2;
        s.loopStart /= 2;
        s.loopLength /= 2;
        s.bits = 8;
    } else if (m.samplesDeltaCoded) {
        uint8_t sum = 0;
        for (uint32_t i = 0; i < valid; ++i) data[i] = sum = uint8_t(sum + data[i]);
    } else if (s.bits == 16) {
        narrow16BitSample(m, s, data, valid);
    } else if (!m.samplesSigned) {
        for (uint32_t i = 0; i < valid; ++i) data[i] = uint8_t(data[i] + 0x80);
    }
}

void unrollPingPongLoop(Sample& s, uint8_t* data) {
    if (!s.pingPong) return;
    if (s.loopLength <= 2) {
        s.pingPong = false;  // nothing to mirror: it stays forward, as decidePingPong keeps it
        return;
    }
    uint8_t* end = data + s.loopStart + s.loopLength;
    uint32_t mirrored = mirroredPoints(s.loopLength);
    for (uint32_t k = 0; k < mirrored; ++k) end[k] = end[-1 - int64_t(k)];
    s.loopLength += mirrored;
    s.storedLength = s.loopStart + s.loopLength;
}

void padSample(const Sample& s, uint8_t* data) {
    if (s.loops) {
        // Forward, so that a loop shorter than the guard area repeats in it.
        uint8_t* from = data + s.loopStart;
        uint8_t* to = from + s.loopLength;
        for (uint32_t i = 0; i < kGuardBytes; ++i) to[i] = from[i];
    } else {
        std::memset(data + s.storedLength, 0, kGuardBytes);
    }
}

void loadSamples() {
    Module& m = currentModule();
    SampleLoad l;
    if (!openModuleFile(l.file, 1)) return;
    bool buffered = m.sampleStorage == SampleStorage::Ems || m.sampleStorage == SampleStorage::Xms;
    if (buffered && !allocateLoadBuffer(l)) {
        closeModuleFile(l.file);
        keepFirstError(load_error::kSampleBufferHeap);
        return;
    }
    l.xmsAddress = xmsSampleBlock().address;
    bool ok = true;
    for (int i = 0; ok && i < m.sampleCount; ++i) {
        if (!sampleIsLoaded(m, i)) continue;
        Sample& s = m.samples[size_t(i)];
        switch (m.sampleStorage) {
        case SampleStorage::Conventional: ok = loadConventional(l, i, s); break;
        case SampleStorage::Ems: ok = loadEms(l, i, s); break;
        case SampleStorage::Xms: ok = loadXms(l, i, s); break;
        case SampleStorage::None: ok = false; keepFirstError(load_error::kSampleMemory); break;
        }
    }
    if (buffered) platform::pc().heap.free(l.buffer, l.bufferBytes);
    closeModuleFile(l.file);
}

void setSampleAddresses() {
    Module& m = currentModule();
    if (m.sampleStorage != SampleStorage::Conventional && m.sampleStorage != SampleStorage::Ems) return;
    for (int i = 0; i < m.sampleCount; ++i) {
        Sample& s = m.samples[size_t(i)];
        if (!s.hasData()) continue;
        FarPtr start = FarPtr::fromPacked(s.dataStart);
        uint32_t end = s.loops ? s.loopStart + s.loopLength : s.storedLength;
        s.dataEnd = FarPtr{uint16_t(start.offset + end), start.segment}.packed();
        s.loopStartAddress = FarPtr{uint16_t(start.offset + s.loopStart), start.segment}.packed();
    }
}

}  // namespace player
