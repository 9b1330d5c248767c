// What playback relies on in a loaded Module, checked from the outside: every order names a
// Pattern, every Pattern parses to its end, every note, instrument and sample reference and
// every sample's data and loop lie inside what was stored. Used by the loader tests and the
// fuzz target.
#pragma once

#include "platform/machine/machine.h"
#include "player/loading/load_driver.h"
#include "player/loading/module.h"
#include "player/loading/sample_placement.h"

#include <string>

namespace testing_support {

inline std::string checkPattern(const player::Module& m, int p) {
    using namespace player;
    const PatternSlot& slot = m.patterns[size_t(p)];
    const uint8_t* d = platform::pc().memory.at(slot.data);
    uint32_t at = 0, rows = 0;
    auto bad = [&](const char* what) { return "pattern " + std::to_string(p) + ": " + what; };
    while (at < slot.size) {
        uint8_t flag = d[at++];
        if (flag == kRowEnd) {
            ++rows;
            continue;
        }
        if (m.sourceFormat != SourceFormat::S3m && (flag & pattern_flag::kChannelMask) > m.lastChannel)
            return bad("channel beyond the last");
        if (flag & pattern_flag::kNoteInstrument) {
            if (at + 2 > slot.size) return bad("entry cut");
            uint8_t note = d[at], instrument = d[at + 1];
            at += 2;
            if (note < kKeyOff && (note & 1 || note / 2 >= kNoteCount)) return bad("bad note");
            if (instrument != kNoInstrument) {
                if (instrument & 1 || instrument / 2 >= m.instrumentCount) return bad("bad instrument");
                if (m.sourceFormat == SourceFormat::Xm && m.instruments[instrument / 2].firstSample == kNoSample)
                    return bad("instrument without samples");
            }
        }
        if (flag & pattern_flag::kVolume) ++at;
        if (flag & pattern_flag::kEffect) at += 2;
    }
    if (at != slot.size) return bad("last entry cut");
    if (rows < kDefaultRows && !(m.sourceFormat == SourceFormat::Xm && rows >= 1)) return bad("too few rows");
    return {};
}

inline std::string checkSample(const player::Module& m, int i) {
    using namespace player;
    const Sample& s = m.samples[size_t(i)];
    auto bad = [&](const char* what) { return "sample " + std::to_string(i) + ": " + what; };
    if (!s.hasData()) return {};
    if (s.loops && uint64_t(s.loopStart) + s.loopLength > s.storedLength) return bad("loop past the stored data");
    uint64_t extent = uint64_t(s.storedLength) + kGuardBytes;
    if (m.sampleStorage == SampleStorage::Xms) {
        const XmsSampleBlock& b = xmsSampleBlock();
        if (s.dataStart < b.address || s.dataStart + extent > b.address + uint64_t(b.kilobytes) * 1024)
            return bad("outside the XMS block");
        if (s.dataEnd > s.dataStart + s.storedLength) return bad("data end past the data");
    } else {
        platform::FarPtr start = platform::FarPtr::fromPacked(s.dataStart);
        if (start.offset + extent > 0x10000) return bad("offset wraps");
        platform::FarPtr end = platform::FarPtr::fromPacked(s.dataEnd);
        if (end.segment != start.segment || end.offset > start.offset + s.storedLength) return bad("data end past the data");
    }
    return {};
}

inline uint32_t patternRows(const player::PatternSlot& slot) {
    using namespace player;
    const uint8_t* d = platform::pc().memory.at(slot.data);
    uint32_t at = 0, rows = 0;
    while (at < slot.size) {
        uint8_t flag = d[at++];
        if (flag == kRowEnd) ++rows;
        else at += (flag & 0x20 ? 2 : 0) + (flag & 0x40 ? 1 : 0) + (flag & 0x80 ? 2 : 0);
    }
    return rows;
}

// Empty when the loaded Module is safe to play.
inline std::string checkUsableModule() {
    using namespace player;
    const Module& m = currentModule();
    if (!moduleLoaded()) return "not loaded";
    if (m.lastChannel < 1 || m.lastChannel >= kMaxChannels) return "last channel out of range";
    for (int i = 0; i <= m.lastOrderIndex; ++i) {
        uint8_t entry = m.orderList[size_t(i)];
        if (entry < 0xFE && m.orderPatterns[size_t(i)].isNull()) return "order " + std::to_string(i) + " has no pattern";
        if (m.sourceFormat == SourceFormat::Xm && patternRows(m.patterns[entry]) < m.orderLastRow[size_t(i)] + 1u)
            return "order " + std::to_string(i) + ": pattern shorter than its rows";
    }
    for (int p = 0; p < kMaxPatterns; ++p) {
        if (m.patterns[size_t(p)].data.isNull()) continue;
        if (std::string e = checkPattern(m, p); !e.empty()) return e;
    }
    for (int i = 0; i < m.instrumentCount && m.sourceFormat == SourceFormat::Xm; ++i) {
        const Instrument& ins = m.instruments[size_t(i)];
        if (ins.firstSample == kNoSample) continue;
        if (ins.firstSample / 2 >= m.sampleCount) return "instrument " + std::to_string(i) + ": first sample beyond";
        for (int n = 0; n < kXmNoteCount; ++n) {
            if (sampleForNote(ins, n) / 2 >= m.sampleCount) return "instrument " + std::to_string(i) + ": map beyond";
        }
        if (ins.volumeEnvelope.pointCount > kEnvelopePoints || ins.panningEnvelope.pointCount > kEnvelopePoints)
            return "instrument " + std::to_string(i) + ": envelope too long";
    }
    for (int i = 0; i < m.sampleCount; ++i) {
        if (std::string e = checkSample(m, i); !e.empty()) return e;
    }
    return {};
}

}  // namespace testing_support

#include "drivers/ems_driver.h"
#include "drivers/xms_driver.h"

#include <vector>

namespace testing_support {

// The first `count` bytes of a loaded sample, from whichever storage holds them.
inline std::vector<uint8_t> sampleBytes(const player::Sample& s, uint32_t count) {
    using namespace player;
    const Module& m = currentModule();
    const uint8_t* from = nullptr;
    if (m.sampleStorage == SampleStorage::Xms) {
        from = drivers::flatMemory(s.dataStart, count);
    } else {
        if (m.sampleStorage == SampleStorage::Ems) drivers::emsMapPages(s.emsHandle, s.emsFirstPage, s.emsLastPage);
        from = platform::pc().memory.at(platform::FarPtr::fromPacked(s.dataStart));
    }
    return from ? std::vector<uint8_t>(from, from + count) : std::vector<uint8_t>{};
}

}  // namespace testing_support
