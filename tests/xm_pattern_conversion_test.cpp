#include "module_checks.h"
#include "module_files.h"
#include "player/loading/module.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace player;
using testing_support::ModuleMachine;
using Bytes = std::vector<uint8_t>;

// Two channels; instrument 1 has a sample, instrument 2 has none.
xm_writer::Song twoChannelSong(xm_writer::Pattern p) {
    xm_writer::Song s = testing_support::smallSong();
    s.channels = 2;
    s.orders = {0};
    s.patterns = {p};
    s.instruments[1].samples.clear();
    return s;
}

Bytes convertedPattern(int p = 0) {
    const PatternSlot& slot = currentModule().patterns[size_t(p)];
    const uint8_t* d = platform::pc().memory.at(slot.data);
    return Bytes(d, d + slot.size);
}

// The first row of a one-row pattern whose packed data is `source`.
Bytes firstRow(const Bytes& source) {
    ModuleMachine m;
    xm_writer::Pattern p;
    p.rows = 1;
    p.packed = source;
    EXPECT_EQ(m.load(xm_writer::writeXm(twoChannelSong(p))), player::LoadError::None);
    EXPECT_EQ(testing_support::checkUsableModule(), "");
    return convertedPattern();
}

struct CellCase {
    const char* what;
    Bytes source;     // channel 0's cell; channel 1 is empty (0x80)
    Bytes converted;  // the converted row
};

const CellCase kCellCases[] = {
    {"note and instrument", {0x83, 49, 1, 0x80}, {0x20, 96, 0, 0}},
    {"note 49, instrument 0 stored: no instrument", {0x83, 49, 0, 0x80}, {0x20, 96, 0xFF, 0}},
    {"unpacked cell with instrument 0", {49, 0, 0, 0, 0, 0x80}, {0x60, 96, 0xFF, 0, 0}},
    {"instrument 0 alone: nothing", {0x82, 0, 0x80}, {0}},
    {"note 49, no instrument field", {0x81, 49, 0x80}, {0x20, 96, 0xFF, 0}},
    {"instrument without samples: note lost", {0x83, 49, 2, 0x80}, {0}},
    {"instrument beyond the count", {0x83, 49, 3, 0x80}, {0}},
    {"key off", {0x81, 97, 0x80}, {0x20, 0xFE, 0xFF, 0}},
    {"note 98", {0x81, 98, 0x80}, {0}},
    {"note 1 and 96", {0x81, 1, 0x81, 96}, {0x20, 0, 0xFF, 0x21, 190, 0xFF, 0}},
    {"instrument alone", {0x82, 1, 0x80}, {0x20, 0xFF, 0, 0}},
    {"volume 0 is written", {0x84, 0, 0x80}, {0x40, 0, 0}},
    {"volume column command", {0x84, 0x65, 0x80}, {0x40, 0x65, 0}},
    {"unpacked cell", {49, 1, 0x30, 0x0C, 0x20, 0x80}, {0xA0 | 0x40, 96, 0, 0x30, 0x0C, 0x20, 0}},
    {"R32", {0x98, 27, 0x32, 0x80}, {0x80, 0x15, 0x31, 0}},
    {"R30", {0x98, 27, 0x30, 0x80}, {0x80, 0x15, 0x30, 0}},
    {"X15", {0x98, 33, 0x15, 0x80}, {0x80, 0x11, 0x05, 0}},
    {"X25", {0x98, 33, 0x25, 0x80}, {0x80, 0x10, 0x05, 0}},
    {"X35 keeps its parameter", {0x98, 33, 0x35, 0x80}, {0x80, 0x00, 0x35, 0}},
    {"G40", {0x98, 16, 0x40, 0x80}, {0x80, 0x16, 0x40, 0}},
    {"H05", {0x98, 17, 0x05, 0x80}, {0x80, 0x22, 0x05, 0}},
    {"K00", {0x88, 20, 0x80}, {0x80, 0x19, 0x00, 0}},
    {"L10", {0x98, 21, 0x10, 0x80}, {0x80, 0x24, 0x10, 0}},
    {"P0F", {0x98, 25, 0x0F, 0x80}, {0x80, 0x23, 0x0F, 0}},
    {"T21", {0x98, 29, 0x21, 0x80}, {0x80, 0x12, 0x21, 0}},
    {"effect 18 becomes 0x00", {0x98, 18, 0x11, 0x80}, {0x80, 0x00, 0x11, 0}},
    {"effect 35 is dropped", {0x98, 35, 0x11, 0x80}, {0}},
    {"parameter alone", {0x90, 0x37, 0x80}, {0x80, 0x00, 0x37, 0}},
    {"E1x keeps the MOD effect", {0x98, 0x0E, 0x12, 0x80}, {0x80, 0x0E, 0x12, 0}},
    {"second channel", {0x80, 0x81, 49}, {0x21, 96, 0xFF, 0}},
    {"data ends inside the row", {0x81}, {0}},
};

TEST(XmPatternConversion, Cells) {
    for (const CellCase& c : kCellCases) EXPECT_EQ(firstRow(c.source), c.converted) << c.what;
}

TEST(XmPatternConversion, InstrumentUsedIsSetOnlyForValidCells) {
    ModuleMachine m;
    xm_writer::Pattern p;
    p.rows = 2;
    p.packed = Bytes{0x83, 49, 2, 0x80, 0x80, 0x80};
    ASSERT_EQ(m.load(xm_writer::writeXm(twoChannelSong(p))), player::LoadError::None);
    EXPECT_FALSE(currentModule().instrumentUsed[0]);
    EXPECT_FALSE(currentModule().instrumentUsed[1]);
    p.packed = Bytes{0x83, 49, 1, 0x80, 0x80, 0x80};
    ASSERT_EQ(m.load(xm_writer::writeXm(twoChannelSong(p))), player::LoadError::None);
    EXPECT_TRUE(currentModule().instrumentUsed[0]);
}

TEST(XmPatternConversion, EmptyPatternsHaveTheirDeclaredRows) {
    struct Case {
        uint16_t rows;
        std::optional<uint16_t> packedSize;
        uint16_t bytes;
        uint8_t orderLastRow;
    };
    for (Case c : {Case{32, std::nullopt, 64, 31}, Case{128, std::nullopt, 128, 127}, Case{256, std::nullopt, 256, 255},
                   Case{64, 40961, 64, 63}, Case{200, 50000, 200, 199}}) {
        ModuleMachine m;
        xm_writer::Pattern p;
        p.rows = c.rows;
        if (c.packedSize) {
            p.packed = Bytes(*c.packedSize, 0x80);
            p.packedSizeField = *c.packedSize;
        }
        ASSERT_EQ(m.load(xm_writer::writeXm(twoChannelSong(p))), player::LoadError::None) << c.rows;
        EXPECT_EQ(convertedPattern(), Bytes(c.bytes, 0)) << c.rows;
        EXPECT_EQ(currentModule().orderLastRow[0], c.orderLastRow);
        EXPECT_EQ(testing_support::checkUsableModule(), "");
    }
}

TEST(XmPatternConversion, PatternNamedButMissingPlaysSixtyFourEmptyRows) {
    ModuleMachine m;
    xm_writer::Song s = twoChannelSong(xm_writer::Pattern{});
    s.orders = {0, 5};
    ASSERT_EQ(m.load(xm_writer::writeXm(s)), player::LoadError::None);
    EXPECT_EQ(currentModule().orderLastRow[1], 63);
    EXPECT_EQ(convertedPattern(5), Bytes(64, 0));
    EXPECT_EQ(currentModule().orderPatterns[1], currentModule().patterns[5].data);
}

// The instruments follow the patterns: a file that ends inside a pattern has no sample left
// and is refused as cut short, with nothing kept.
TEST(XmPatternConversion, PatternDataShorterThanAnnounced) {
    ModuleMachine m;
    xm_writer::Pattern p;
    p.rows = 4;
    p.packed = Bytes{0x81, 49};
    p.packedSizeField = 4000;  // the file ends long before
    xm_writer::Song s = twoChannelSong(p);
    s.instruments.clear();
    uint32_t before = m.pc().heap.totalFree();
    EXPECT_EQ(m.load(xm_writer::writeXm(s)), load_error::kFileTooShort);
    EXPECT_EQ(m.pc().heap.totalFree(), before);
    EXPECT_FALSE(moduleLoaded());
}

// The densest source a pattern can hold: every cell a mask, a note and an effect (three bytes
// that convert to five), 32 channels, 256 rows.
TEST(XmPatternConversion, DensePatternsFitTheirBuffers) {
    for (Bytes cell : {Bytes{0x89, 49, 0x0A}, Bytes{0x81, 49}, Bytes{49, 1, 0x20, 0x0A, 0x01}, Bytes{0x80}}) {
        ModuleMachine m;
        xm_writer::Song s = testing_support::smallSong();
        s.channels = 32;
        xm_writer::Pattern p;
        p.rows = 256;
        Bytes packed;
        for (int i = 0; i < 256 * 32; ++i) packed.insert(packed.end(), cell.begin(), cell.end());
        p.packed = packed;
        s.patterns = {p};
        s.orders = {0};
        ASSERT_EQ(m.load(xm_writer::writeXm(s)), player::LoadError::None);
        EXPECT_EQ(testing_support::checkUsableModule(), "");
        EXPECT_EQ(testing_support::patternRows(currentModule().patterns[0]), 256u);
    }
}

TEST(XmPatternConversion, ConvertedPatternsAreStoredByOrder) {
    ModuleMachine m;
    xm_writer::Song s = testing_support::smallSong();
    s.orders = {1, 0, 1};
    ASSERT_EQ(m.load(xm_writer::writeXm(s)), player::LoadError::None);
    const Module& mod = currentModule();
    EXPECT_EQ(mod.orderPatterns[0], mod.patterns[1].data);
    EXPECT_EQ(mod.orderPatterns[1], mod.patterns[0].data);
    EXPECT_EQ(mod.orderPatterns[2], mod.patterns[1].data);
    // Row 0: channel 0 note 49 instrument 1 volume 0x40; channel 1 note 61 instrument 2, F06.
    Bytes pattern0 = convertedPattern(0);
    Bytes row0(pattern0.begin(), pattern0.begin() + 12);
    EXPECT_EQ(row0, (Bytes{0x60, 96, 0, 0x40, 0xA1, 120, 2, 0x0F, 0x06, 0, 0, 0}));
}

}  // namespace
