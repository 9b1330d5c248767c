#include "tools/module_writers/writer_669.h"

#include "tools/module_writers/byte_writer.h"

namespace writer_669 {

namespace {

using module_writers::ByteWriter;

void writeCell(ByteWriter& b, const Cell& c) {
    uint8_t volume = uint8_t(c.volume < 0 ? (c.note >= 0 ? 15 : 0) : c.volume & 0x0F);
    if (c.note >= 0) {
        b.u8(uint8_t((c.note << 2) | ((c.sample >> 4) & 3)));
        b.u8(uint8_t(((c.sample & 0x0F) << 4) | volume));
    } else if (c.volume >= 0) {
        b.u8(0xFE);
        b.u8(volume);
    } else {
        b.u8(0xFF);
        b.u8(0);
    }
    b.u8(c.command == kNoCommand ? kNoCommand : uint8_t((c.command << 4) | (c.value & 0x0F)));
}

}  // namespace

std::vector<uint8_t> write669(const Song& song) {
    ByteWriter b;
    b.text("if", 2);
    b.text(song.message, 108, ' ');
    b.u8(song.samplesField ? *song.samplesField : uint8_t(song.samples.size()));
    b.u8(song.patternsField ? *song.patternsField : uint8_t(song.patterns.size()));
    b.u8(song.loopOrder);
    for (size_t i = 0; i < 128; ++i) b.u8(i < song.orders.size() ? song.orders[i] : 0xFF);
    for (size_t i = 0; i < 128; ++i) b.u8(i < song.patterns.size() ? song.patterns[i].tempo : 4);
    for (size_t i = 0; i < 128; ++i) b.u8(i < song.patterns.size() ? song.patterns[i].breakRow : 63);
    for (const Sample& s : song.samples) {
        b.text(s.fileName, 13);
        b.le32(s.lengthField ? *s.lengthField : uint32_t(s.points.size()));
        b.le32(s.loopStart);
        b.le32(s.loopEnd);
    }
    for (const Pattern& p : song.patterns) {
        for (const Cell& c : p.cells) writeCell(b, c);
    }
    for (const Sample& s : song.samples) {
        for (int8_t v : s.points) b.u8(uint8_t(v + 0x80));
    }
    return b.data;
}

}  // namespace writer_669
