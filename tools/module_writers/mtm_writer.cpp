#include "tools/module_writers/mtm_writer.h"

#include "tools/module_writers/byte_writer.h"

namespace mtm_writer {

namespace {

using module_writers::ByteWriter;

bool sameTrack(const Track& a, const Track& b) {
    for (size_t r = 0; r < a.size(); ++r) {
        const Cell &x = a[r], &y = b[r];
        if (x.note != y.note || x.sample != y.sample || x.effect != y.effect || x.parameter != y.parameter) return false;
    }
    return true;
}

std::vector<uint8_t> sampleData(const Sample& s) {
    ByteWriter b;
    for (int16_t v : s.points) {
        if (s.sixteenBit) b.le16(uint16_t(v + 0x8000));
        else b.u8(uint8_t(v + 0x80));
    }
    return b.data;
}

}  // namespace

int Song::addPattern(const std::vector<Cell>& cells) {
    std::array<uint16_t, 32> sequence{};
    for (int ch = 0; ch < channels; ++ch) {
        Track t{};
        bool empty = true;
        for (int r = 0; r < 64; ++r) {
            size_t i = size_t(r * channels + ch);
            if (i < cells.size()) t[size_t(r)] = cells[i];
            empty = empty && t[size_t(r)].empty();
        }
        if (empty) continue;
        size_t k = 0;
        while (k < tracks.size() && !sameTrack(tracks[k], t)) ++k;
        if (k == tracks.size()) tracks.push_back(t);
        sequence[size_t(ch)] = uint16_t(k + 1);
    }
    sequences.push_back(sequence);
    return int(sequences.size()) - 1;
}

std::vector<uint8_t> writeMtm(const Song& song) {
    std::vector<std::vector<uint8_t>> data;
    for (const Sample& s : song.samples) data.push_back(sampleData(s));
    ByteWriter b;
    b.text("MTM", 3);
    b.u8(0x10);
    b.text(song.name, 20);
    b.le16(uint16_t(song.tracks.size()));
    b.u8(song.lastPatternField ? *song.lastPatternField : uint8_t(song.sequences.size() - 1));
    b.u8(song.lastOrderField ? *song.lastOrderField : uint8_t(song.orders.size() - 1));
    b.le16(uint16_t(song.comment.size()));
    b.u8(song.samplesField ? *song.samplesField : uint8_t(song.samples.size()));
    b.u8(0);
    b.u8(song.rowsPerTrack);
    b.u8(song.channelsField ? *song.channelsField : uint8_t(song.channels));
    for (uint8_t p : song.panPositions) b.u8(p);
    for (size_t i = 0; i < song.samples.size(); ++i) {
        const Sample& s = song.samples[i];
        b.text(s.name, 22);
        b.le32(s.lengthField ? *s.lengthField : uint32_t(data[i].size()));
        b.le32(s.loopStart);
        b.le32(s.loopEnd);
        b.u8(s.finetune);
        b.u8(s.volume);
        b.u8(s.sixteenBit ? 1 : 0);
    }
    for (size_t i = 0; i < 128; ++i) b.u8(i < song.orders.size() ? song.orders[i] : 0);
    for (const Track& t : song.tracks) {
        for (const Cell& c : t) {
            b.u8(uint8_t((c.note << 2) | ((c.sample >> 4) & 3)));
            b.u8(uint8_t(((c.sample & 0x0F) << 4) | (c.effect & 0x0F)));
            b.u8(c.parameter);
        }
    }
    for (const auto& sequence : song.sequences) {
        for (uint16_t t : sequence) b.le16(t);
    }
    b.text(song.comment, song.comment.size());
    for (const auto& d : data) b.append(d);
    return b.data;
}

}  // namespace mtm_writer
