#include "tools/xm_writer/xm_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace xm_writer {

namespace {

constexpr uint32_t kInstrumentHeaderSize = 263;
constexpr uint32_t kInstrumentHeadBytes = 29;

class Bytes {
public:
    std::vector<uint8_t> data;
    void u8(uint8_t v) { data.push_back(v); }
    void le16(uint16_t v) { u8(uint8_t(v)), u8(uint8_t(v >> 8)); }
    void le32(uint32_t v) { le16(uint16_t(v)), le16(uint16_t(v >> 16)); }
    void text(const std::string& s, size_t width) {
        for (size_t i = 0; i < width; ++i) u8(i < s.size() ? uint8_t(s[i]) : 0);
    }
    void append(const std::vector<uint8_t>& v) { data.insert(data.end(), v.begin(), v.end()); }
    // Keeps exactly `size` bytes from `start` on: cut or padded with zeros.
    void fit(size_t start, size_t size) { data.resize(start + size, 0); }
};

constexpr uint32_t kHeaderFieldBytes = 20;
constexpr uint32_t kLargestWrittenHeader = 65536;

// The header holds `headerSize` - 20 bytes of orders (FastTracker 2's 276 gives 256 of them,
// OpenMPT's compact headers only the song's); past 256 orders the rest is zeros. A size no
// header can have (below 20, or one that would make the file huge) keeps the 256 orders, so
// that the field alone is wrong.
size_t headerOrderBytes(uint32_t headerSize) {
    if (headerSize < kHeaderFieldBytes || headerSize > kLargestWrittenHeader) return 256;
    return headerSize - kHeaderFieldBytes;
}

std::vector<uint8_t> sampleData(const Sample& s) {
    if (s.rawData) return *s.rawData;
    if (s.modPlugAdpcm) return adpcmCode(s.points, s.adpcmTable);
    return s.sixteenBit ? deltaCode16(s.points) : deltaCode8(s.points);
}

uint32_t sampleLengthField(const Sample& s, size_t dataBytes) {
    if (s.lengthField) return *s.lengthField;
    return s.modPlugAdpcm && !s.rawData ? uint32_t(s.points.size()) : uint32_t(dataBytes);
}

void writeEnvelopePoints(Bytes& b, const Envelope& e) {
    for (size_t i = 0; i < 12; ++i) {
        auto p = i < e.points.size() ? e.points[i] : std::pair<uint16_t, uint16_t>{0, 0};
        b.le16(p.first);
        b.le16(p.second);
    }
}

uint8_t pointCount(const Envelope& e) {
    return e.pointCountField ? *e.pointCountField : uint8_t(std::min<size_t>(e.points.size(), 12));
}

void writeInstrument(Bytes& b, const Instrument& ins) {
    size_t start = b.data.size();
    uint16_t sampleCount = ins.sampleCountField ? *ins.sampleCountField : uint16_t(ins.samples.size());
    uint32_t headerSize = ins.headerSizeField ? *ins.headerSizeField
                                              : (ins.samples.empty() ? kInstrumentHeadBytes : kInstrumentHeaderSize);
    b.le32(headerSize);
    b.text(ins.name, 22);
    b.u8(0);
    b.le16(sampleCount);
    b.le32(ins.sampleHeaderSize);
    for (uint8_t n : ins.sampleMap) b.u8(n);
    writeEnvelopePoints(b, ins.volumeEnvelope);
    writeEnvelopePoints(b, ins.panningEnvelope);
    const Envelope &v = ins.volumeEnvelope, &p = ins.panningEnvelope;
    for (uint8_t x : {pointCount(v), pointCount(p), v.sustainPoint, v.loopStartPoint, v.loopEndPoint, p.sustainPoint,
                      p.loopStartPoint, p.loopEndPoint, v.type, p.type, ins.vibratoType, ins.vibratoSweep,
                      ins.vibratoDepth, ins.vibratoRate})
        b.u8(x);
    b.le16(ins.fadeout);
    b.le16(0);
    b.fit(start, headerSize);

    std::vector<std::vector<uint8_t>> data;
    for (const Sample& s : ins.samples) {
        data.push_back(sampleData(s));
        size_t at = b.data.size();
        b.le32(sampleLengthField(s, data.back().size()));
        b.le32(s.loopStart);
        b.le32(s.loopLength);
        b.u8(s.volume);
        b.u8(uint8_t(s.finetune));
        b.u8(uint8_t((s.loopType & 3) | (s.sixteenBit ? 0x10 : 0)));
        b.u8(s.panning);
        b.u8(uint8_t(s.relativeNote));
        b.u8(s.modPlugAdpcm ? 0xAD : 0);
        b.text(s.name, 22);
        b.fit(at, ins.sampleHeaderSize);
    }
    for (const auto& d : data) b.append(d);
}

}  // namespace

Cell& Pattern::at(int row, int channel, int channels) {
    size_t i = size_t(row) * size_t(channels) + size_t(channel);
    if (cells.size() <= i) cells.resize(size_t(rows) * size_t(channels));
    return cells[i];
}

std::vector<uint8_t> packCells(const Pattern& pattern, int channels) {
    Bytes b;
    for (size_t i = 0; i < size_t(pattern.rows) * size_t(channels); ++i) {
        Cell c = i < pattern.cells.size() ? pattern.cells[i] : Cell{};
        if (c.note && c.instrument && c.volume && c.effect && c.parameter) {
            for (uint8_t x : {c.note, c.instrument, c.volume, c.effect, c.parameter}) b.u8(x);
            continue;
        }
        uint8_t mask = 0x80 | (c.note ? 1 : 0) | (c.instrument ? 2 : 0) | (c.volume ? 4 : 0) | (c.effect ? 8 : 0) |
                       (c.parameter ? 16 : 0);
        b.u8(mask);
        for (uint8_t x : {c.note, c.instrument, c.volume, c.effect, c.parameter}) {
            if (x) b.u8(x);
        }
    }
    return b.data;
}

std::vector<uint8_t> deltaCode8(const std::vector<int16_t>& points) {
    std::vector<uint8_t> out;
    uint8_t previous = 0;
    for (int16_t p : points) {
        uint8_t v = uint8_t(p);
        out.push_back(uint8_t(v - previous));
        previous = v;
    }
    return out;
}

std::vector<uint8_t> deltaCode16(const std::vector<int16_t>& points) {
    std::vector<uint8_t> out;
    uint16_t previous = 0;
    for (int16_t p : points) {
        uint16_t d = uint16_t(uint16_t(p) - previous);
        out.push_back(uint8_t(d));
        out.push_back(uint8_t(d >> 8));
        previous = uint16_t(p);
    }
    return out;
}

std::vector<uint8_t> adpcmCode(const std::vector<int16_t>& points, const std::array<int8_t, 16>& table) {
    std::vector<uint8_t> out(table.begin(), table.end());
    int8_t sum = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        int best = 0;
        for (int k = 1; k < 16; ++k) {
            if (std::abs(int8_t(sum + table[size_t(k)]) - points[i]) < std::abs(int8_t(sum + table[size_t(best)]) - points[i]))
                best = k;
        }
        sum = int8_t(sum + table[size_t(best)]);
        if (i % 2 == 0) out.push_back(uint8_t(best));
        else out.back() = uint8_t(out.back() | (best << 4));
    }
    return out;
}

std::vector<uint8_t> writeXm(const Song& song) {
    Bytes b;
    b.text("Extended Module: ", 17);
    b.text(song.name, 20);
    b.u8(0x1A);
    b.text(song.tracker, 20);
    b.le16(song.version);
    b.le32(song.headerSizeField);
    b.le16(song.songLengthField ? *song.songLengthField : uint16_t(song.orders.size()));
    b.le16(song.restartPosition);
    b.le16(song.channelsField ? *song.channelsField : song.channels);
    b.le16(song.patternCountField ? *song.patternCountField : uint16_t(song.patterns.size()));
    b.le16(song.instrumentCountField ? *song.instrumentCountField : uint16_t(song.instruments.size()));
    b.le16(song.linearFrequencies ? 1 : 0);
    b.le16(song.speed);
    b.le16(song.tempo);
    for (size_t i = 0; i < headerOrderBytes(song.headerSizeField); ++i) b.u8(i < song.orders.size() ? song.orders[i] : 0);

    for (const Pattern& p : song.patterns) {
        std::vector<uint8_t> packed = p.packed ? *p.packed : packCells(p, song.channels);
        bool allEmpty = !p.packed && std::all_of(p.cells.begin(), p.cells.end(), [](const Cell& c) { return c.empty(); });
        if (allEmpty) packed.clear();  // trackers store an empty pattern without data
        b.le32(9);
        b.u8(0);
        b.le16(p.rowsField ? *p.rowsField : p.rows);
        b.le16(p.packedSizeField ? *p.packedSizeField : uint16_t(packed.size()));
        b.append(packed);
    }
    for (const Instrument& ins : song.instruments) writeInstrument(b, ins);
    return b.data;
}

bool writeXmFile(const Song& song, const std::string& path) {
    std::vector<uint8_t> bytes = writeXm(song);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace xm_writer
