#include "tools/module_writers/s3m_writer.h"

#include "tools/module_writers/byte_writer.h"

#include <algorithm>

namespace s3m_writer {

namespace {

using module_writers::ByteWriter;

constexpr int kRows = 64;
constexpr int kChannels = 32;
constexpr size_t kInstrumentBytes = 80;
constexpr uint32_t kHighDataAt = 0x100010;  // just past 1 MB, on a paragraph

std::vector<uint8_t> sampleData(const Sample& s, bool isSigned) {
    ByteWriter b;
    for (const std::vector<int16_t>* side : {&s.points, &s.rightPoints}) {
        for (int16_t v : *side) {
            if (s.sixteenBit) b.le16(uint16_t(isSigned ? v : v + 0x8000));
            else b.u8(uint8_t(isSigned ? v : v + 0x80));
        }
    }
    return b.data;
}

uint16_t lengthWord(const Pattern& p, size_t packedBytes) {
    if (p.lengthField) return *p.lengthField;
    size_t announced = p.announcedBytes ? *p.announcedBytes : packedBytes;
    return uint16_t(announced + (p.lengthCountsItself ? 2 : 0));
}

void writeInstrument(ByteWriter& b, const Sample& s, uint32_t dataAt) {
    size_t start = b.size();
    uint32_t paragraph = dataAt / 16;
    b.u8(s.type);
    b.text(s.name, 12);
    b.u8(uint8_t(paragraph >> 16));
    b.le16(uint16_t(paragraph));
    b.le32(s.lengthField ? *s.lengthField : uint32_t(s.points.size()));
    b.le32(s.loopBegin);
    b.le32(s.loopEnd);
    b.u8(s.volume);
    b.u8(0);
    b.u8(0);  // not packed
    b.u8(uint8_t((s.loop ? 1 : 0) | (s.rightPoints.empty() ? 0 : 2) | (s.sixteenBit ? 4 : 0) | s.extraFlags));
    b.le32(s.c2Speed);
    b.fill(12, 0);
    b.text(s.name, 28);
    b.text("SCRS", 4);
    b.data.resize(start + kInstrumentBytes, 0);
}

void writeHeader(ByteWriter& b, const Song& song, uint16_t orders, uint16_t instruments, uint16_t patterns) {
    b.text(song.name, 28);
    b.u8(0x1A);
    b.u8(16);  // module type: S3M
    b.le16(0);
    b.le16(orders);
    b.le16(instruments);
    b.le16(patterns);
    b.le16(0);       // flags
    b.le16(song.trackerVersion);
    b.le16(song.formatVersion);
    b.text("SCRM", 4);
    b.u8(song.globalVolume);
    b.u8(song.speed);
    b.u8(song.tempo);
    b.u8(song.masterVolume);
    b.u8(0);  // ultra click removal
    b.u8(0);  // no default panning table
    b.fill(10, 0);
    for (uint8_t c : song.channelSettings) b.u8(c);
}

}  // namespace

Cell& Pattern::at(int row, int channel) {
    if (cells.size() < size_t(kRows * kChannels)) cells.resize(size_t(kRows * kChannels));
    return cells[size_t(row * kChannels + channel)];
}

std::vector<uint8_t> packPattern(const Pattern& p) {
    if (p.packed) return *p.packed;
    ByteWriter b;
    for (int row = 0; row < kRows; ++row) {
        for (int ch = 0; ch < kChannels; ++ch) {
            size_t i = size_t(row * kChannels + ch);
            if (i >= p.cells.size() || p.cells[i].empty()) continue;
            const Cell& c = p.cells[i];
            bool effect = c.command != 0 || c.info != 0;
            b.u8(uint8_t(ch | (c.hasNote() ? 0x20 : 0) | (c.volume != kNoVolume ? 0x40 : 0) | (effect ? 0x80 : 0)));
            if (c.hasNote()) b.u8(c.note), b.u8(c.instrument);
            if (c.volume != kNoVolume) b.u8(c.volume);
            if (effect) b.u8(c.command), b.u8(c.info);
        }
        b.u8(0);
    }
    return b.data;
}

std::vector<uint8_t> writeS3m(const Song& song) {
    uint16_t orders = song.orderCountField ? *song.orderCountField : uint16_t(song.orders.size());
    uint16_t instruments = song.instrumentCountField ? *song.instrumentCountField : uint16_t(song.samples.size());
    uint16_t patterns = song.patternCountField ? *song.patternCountField : uint16_t(song.patterns.size());
    ByteWriter b;
    writeHeader(b, song, orders, instruments, patterns);
    for (size_t i = 0; i < orders; ++i) b.u8(i < song.orders.size() ? song.orders[i] : 0xFF);
    size_t pointersAt = b.size();
    b.fill(2 * (size_t(instruments) + patterns), 0);
    b.align(16);

    // Instrument headers, then patterns, then sample data (or the sample data before the
    // patterns), each on a paragraph.
    size_t headersAt = b.size();
    b.fill(kInstrumentBytes * song.samples.size(), 0);
    b.align(16);
    auto writePatterns = [&] {
        for (size_t p = 0; p < song.patterns.size() && p < patterns; ++p) {
            if (song.patterns[p].absent) continue;
            b.align(16);
            const Pattern& pattern = song.patterns[p];
            b.setLe16(pointersAt + 2 * (instruments + p),
                      pattern.parapointerField ? *pattern.parapointerField : uint16_t(b.size() / 16));
            std::vector<uint8_t> data = packPattern(pattern);
            b.le16(lengthWord(pattern, data.size()));
            b.append(data);
        }
    };
    std::vector<uint32_t> dataAt;
    auto writeSamples = [&] {
        for (const Sample& s : song.samples) {
            b.align(16);
            if (s.highParapointer && b.size() < kHighDataAt) b.data.resize(kHighDataAt, 0);
            dataAt.push_back(uint32_t(b.size()));
            b.append(sampleData(s, song.formatVersion == 1));
        }
    };
    if (song.samplesBeforePatterns) writeSamples(), writePatterns();
    else writePatterns(), writeSamples();
    ByteWriter headers;
    for (size_t i = 0; i < song.samples.size(); ++i) {
        if (i < instruments) b.setLe16(pointersAt + 2 * i, uint16_t((headersAt + kInstrumentBytes * i) / 16));
        writeInstrument(headers, song.samples[i], dataAt[i]);
    }
    std::copy(headers.data.begin(), headers.data.end(), b.data.begin() + long(headersAt));
    return b.data;
}

}  // namespace s3m_writer
