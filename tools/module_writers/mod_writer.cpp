#include "tools/module_writers/mod_writer.h"

#include "tools/module_writers/byte_writer.h"

namespace mod_writer {

namespace {

using module_writers::ByteWriter;

constexpr int kRows = 64;

void writeSampleHeader(ByteWriter& b, const Sample* s) {
    if (!s) {
        b.fill(22, 0);
        b.be16(0);
        b.u8(0);
        b.u8(0);
        b.be16(0);
        b.be16(1);
        return;
    }
    b.text(s->name, 22);
    b.be16(s->lengthWordsField ? *s->lengthWordsField : uint16_t(s->points.size() / 2));
    b.u8(s->finetune);
    b.u8(s->volume);
    b.be16(s->loopStartWords);
    b.be16(s->loopLengthWords);
}

void writeCell(ByteWriter& b, const Cell& c) {
    b.u8(uint8_t((c.sample & 0xF0) | ((c.period >> 8) & 0x0F)));
    b.u8(uint8_t(c.period));
    b.u8(uint8_t(((c.sample & 0x0F) << 4) | (c.effect & 0x0F)));
    b.u8(c.parameter);
}

}  // namespace

Cell& Pattern::at(int row, int channel, int channels) {
    if (cells.size() < size_t(kRows * channels)) cells.resize(size_t(kRows * channels));
    return cells[size_t(row * channels + channel)];
}

namespace {

Cell cellOf(const Pattern& p, int row, int channel, int channels) {
    size_t i = size_t(row * channels + channel);
    return i < p.cells.size() ? p.cells[i] : Cell{};
}

void writePatterns(ByteWriter& b, const Song& song) {
    const bool halves = song.signature == "FLT8";
    for (const Pattern& p : song.patterns) {
        if (!halves) {
            for (int i = 0; i < kRows * song.channels; ++i) writeCell(b, cellOf(p, i / song.channels, i % song.channels, song.channels));
            continue;
        }
        for (int half = 0; half < 2; ++half) {
            for (int row = 0; row < kRows; ++row) {
                for (int c = 0; c < 4; ++c) writeCell(b, cellOf(p, row, half * 4 + c, song.channels));
            }
        }
    }
}

// Song length, track count, four track numbers per position, the signature, the tracks.
void writeTrackLayout(ByteWriter& b, const Song& song) {
    b.u8(song.songLengthField ? *song.songLengthField : uint8_t(song.positions.size()));
    b.u8(uint8_t(song.tracks.size()));
    for (size_t i = 0; i < 128; ++i) {
        for (size_t c = 0; c < 4; ++c) b.u8(i < song.positions.size() ? song.positions[i][c] : 0);
    }
    b.text(song.signature, 4);
    for (const std::vector<Cell>& track : song.tracks) {
        for (size_t row = 0; row < size_t(kRows); ++row) writeCell(b, row < track.size() ? track[row] : Cell{});
    }
}

}  // namespace

bool isTrackSignature(const std::string& signature) {
    return signature == std::string("MTN\0", 4) || signature == "IT10";
}

std::vector<uint8_t> writeMod(const Song& song) {
    bool fifteen = song.signature.empty();
    size_t sampleSlots = fifteen ? 15 : 31;
    ByteWriter b;
    b.text(song.name, 20);
    for (size_t i = 0; i < sampleSlots; ++i) writeSampleHeader(b, i < song.samples.size() ? &song.samples[i] : nullptr);
    if (isTrackSignature(song.signature)) {
        writeTrackLayout(b, song);
    } else {
        b.u8(song.songLengthField ? *song.songLengthField : uint8_t(song.orders.size()));
        b.u8(song.restart);
        std::vector<uint8_t> orders = song.orders;
        orders.insert(orders.end(), song.laterOrders.begin(), song.laterOrders.end());
        const int unit = song.signature == "FLT8" ? 2 : 1;  // the order list names 4-channel halves
        for (size_t i = 0; i < 128; ++i) b.u8(uint8_t(i < orders.size() ? orders[i] * unit : 0));
        if (!fifteen) b.text(song.signature, 4);
        if (song.signature.rfind("FA0", 0) == 0) b.fill(4, 0);
        writePatterns(b, song);
    }
    for (const Sample& s : song.samples) {
        for (size_t i = 0; i < s.points.size() / 2 * 2; ++i) b.u8(uint8_t(s.points[i]));
    }
    return b.data;
}

}  // namespace mod_writer
