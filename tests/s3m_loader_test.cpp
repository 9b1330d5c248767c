#include "format_files.h"
#include "player/loading/load_context.h"

#include <gtest/gtest.h>

namespace {

using namespace player;
using s3m_writer::command;
using s3m_writer::note;
using testing_support::entryAt;
using testing_support::ModuleMachine;
using testing_support::patternIsEmpty;
using testing_support::patternRowsOf;

s3m_writer::Sample rampSample(size_t n, int step = 1) {
    s3m_writer::Sample s;
    for (size_t i = 0; i < n; ++i) s.points.push_back(int16_t(int8_t(int(i) * step)));
    return s;
}

s3m_writer::Song oneSampleSong() {
    s3m_writer::Song s;
    s.orders = {0, 0xFF};
    s3m_writer::Pattern p;
    p.at(0, 0) = {note(4, 0), 1, 40, 0, 0};
    s.patterns.push_back(p);
    s.samples.push_back(rampSample(1000, 2));
    return s;
}

TEST(S3mLoad, HeaderSettings) {
    ModuleMachine m;
    s3m_writer::Song song = oneSampleSong();
    song.globalVolume = 48;
    song.speed = 3;
    song.tempo = 150;
    song.channelSettings.fill(255);
    for (int c : {0, 1, 2, 3}) song.channelSettings[size_t(c)] = uint8_t(c);
    for (int c : {4, 5, 6, 7}) song.channelSettings[size_t(c)] = uint8_t(c + 4);
    song.channelSettings[8] = 16;  // an AdLib channel
    ASSERT_EQ(m.load(s3m_writer::writeS3m(song), "SONG.S3M"), player::LoadError::None);
    const Module& mod = currentModule();
    EXPECT_EQ(mod.sourceFormat, SourceFormat::S3m);
    EXPECT_EQ(mod.globalVolume, 48);
    EXPECT_EQ(mod.initialSpeed, 3);
    EXPECT_EQ(mod.initialTempo, 150);
    EXPECT_EQ(mod.tickRate, 60);
    EXPECT_EQ(mod.s3mChannelLimit, 8);
    EXPECT_FALSE(mod.samplesSigned);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(mod.channelPanning[size_t(c)], -32) << c;
    for (int c = 4; c < 32; ++c) EXPECT_EQ(mod.channelPanning[size_t(c)], 32) << c;
    EXPECT_EQ(mod.lastChannel, 1) << "one used channel is raised to two";
    EXPECT_EQ(mod.samples[0].c4Speed, 8363);
}

TEST(S3mLoad, OrderLists) {
    struct Case {
        const char* what;
        std::vector<uint8_t> orders;
        player::PlayerError error;
        int lastOrderIndex;
    };
    const Case cases[] = {
        {"markers between patterns", {0, 1, 0xFE, 2, 0xFE, 0xFF}, {}, 3},
        {"only markers", {0xFE, 0xFE}, {}, 0},
        {"ends at once", {0xFF, 0}, load_error::kS3mNoPlayableOrder, 0},
        {"no end marker", {1, 0}, {}, 1},
        {"a pattern the file lacks", {0, 7, 0xFF}, {}, 1},
    };
    for (const Case& c : cases) {
        ModuleMachine m;
        s3m_writer::Song song = oneSampleSong();
        song.orders = c.orders;
        song.patterns.resize(3);
        ASSERT_EQ(m.load(s3m_writer::writeS3m(song), "O.S3M"), c.error) << c.what;
        if (!c.error.ok()) continue;
        const Module& mod = currentModule();
        EXPECT_EQ(mod.lastOrderIndex, c.lastOrderIndex) << c.what;
        for (int i = 0; i <= mod.lastOrderIndex; ++i) {
            uint8_t entry = c.orders[size_t(i)];
            EXPECT_EQ(mod.orderList[size_t(i)], entry) << c.what;
            if (entry == 0xFE) EXPECT_TRUE(mod.orderPatterns[size_t(i)].isNull()) << c.what;
            else EXPECT_EQ(mod.orderPatterns[size_t(i)], mod.patterns[entry].data) << c.what;
        }
    }
    ModuleMachine m;
    s3m_writer::Song song = oneSampleSong();
    song.orders = {0, 7, 0xFF};
    ASSERT_EQ(m.load(s3m_writer::writeS3m(song), "O.S3M"), player::LoadError::None);
    EXPECT_TRUE(patternIsEmpty(7)) << "a named pattern beyond the file's plays empty";
}

TEST(S3mLoad, HeaderErrors) {
    struct Case {
        const char* what;
        player::PlayerError error;
        void (*change)(s3m_writer::Song&);
    };
    const Case cases[] = {
        {"order count 0", load_error::kSongLength, [](s3m_writer::Song& s) { s.orderCountField = 0; }},
        {"129 instruments", load_error::kTooManyInstruments, [](s3m_writer::Song& s) { s.instrumentCountField = 129; }},
        {"an AdLib instrument", load_error::kS3mNotSample, [](s3m_writer::Song& s) { s.samples[0].type = 2; }},
    };
    for (const Case& c : cases) {
        ModuleMachine m;
        s3m_writer::Song song = oneSampleSong();
        c.change(song);
        uint32_t before = m.pc().heap.totalFree();
        EXPECT_EQ(m.load(s3m_writer::writeS3m(song), "E.S3M"), c.error) << c.what;
        EXPECT_EQ(m.pc().heap.totalFree(), before) << c.what;
    }
}

TEST(S3mLoad, MoreOrdersThanTheModuleHolds) {
    ModuleMachine m;
    s3m_writer::Song song = oneSampleSong();
    song.orders.assign(300, 1);
    song.orders[0] = 0;
    song.patterns.resize(2);
    song.patterns[1].at(3, 2) = {note(5, 0), 1, 0xFF, 0, 0};
    ASSERT_EQ(m.load(s3m_writer::writeS3m(song), "LONG.S3M"), player::LoadError::None);
    const Module& mod = currentModule();
    EXPECT_EQ(mod.lastOrderIndex, 255);
    EXPECT_EQ(entryAt(patternRowsOf(1), 3, 2).note, 120) << "parapointers read from after all 300 orders";
    EXPECT_TRUE(mod.samples[0].hasData());
}

TEST(S3mLoad, PatternLengths) {
    // 64 rows of 26 full entries and 2 volume entries: 10304 bytes, the largest that converts.
    s3m_writer::Pattern largest;
    for (int r = 0; r < 64; ++r) {
        for (int c = 0; c < 26; ++c) largest.at(r, c) = {note(4, 0), 1, 30, command('H'), 0x11};
        largest.at(r, 26) = {s3m_writer::kNoNote, 0, 20, 0, 0};
        largest.at(r, 27) = {s3m_writer::kNoNote, 0, 20, 0, 0};
    }
    ASSERT_EQ(s3m_writer::packPattern(largest).size(), 10304u);
    struct Case {
        const char* what;
        s3m_writer::Pattern pattern;
        bool empty;
    };
    s3m_writer::Pattern noData;
    noData.packed = std::vector<uint8_t>{};
    s3m_writer::Pattern tooLarge = largest;
    tooLarge.packed = s3m_writer::packPattern(largest);
    tooLarge.packed->push_back(0);
    tooLarge.lengthField = 10307;
    s3m_writer::Pattern absent;
    absent.absent = true;
    const Case cases[] = {
        {"10304 bytes", largest, false},
        {"length word 2", noData, true},
        // The 64 rows end within what the word announces: the pattern plays.
        {"above 10306", tooLarge, false},
        {"parapointer 0", absent, true},
    };
    for (const Case& c : cases) {
        ModuleMachine m;
        s3m_writer::Song song = oneSampleSong();
        song.patterns[0] = c.pattern;
        ASSERT_EQ(m.load(s3m_writer::writeS3m(song), "P.S3M"), player::LoadError::None) << c.what;
        EXPECT_EQ(patternIsEmpty(0), c.empty) << c.what;
        // Channel 25 is used, but the song enables 8 channels.
        EXPECT_EQ(currentModule().lastChannel, c.empty ? 1 : 7) << c.what;
    }

    // The most that 64 rows can hold: 32 entries of every field in every row.
    s3m_writer::Pattern full;
    for (int r = 0; r < 64; ++r) {
        for (int c = 0; c < 32; ++c) full.at(r, c) = {note(4, 0), 1, 30, command('H'), 0x11};
    }
    ASSERT_EQ(s3m_writer::packPattern(full).size(), 12352u);
    ModuleMachine m;
    s3m_writer::Song song = oneSampleSong();
    for (int c = 0; c < 32; ++c) song.channelSettings[size_t(c)] = uint8_t(c % 16);
    song.patterns[0] = full;
    ASSERT_EQ(m.load(s3m_writer::writeS3m(song), "FULL.S3M"), player::LoadError::None);
    EXPECT_EQ(currentModule().patterns[0].size, 12352u);
    EXPECT_EQ(entryAt(patternRowsOf(0), 63, 31).note, 96);
    EXPECT_EQ(currentModule().lastChannel, 31);
}

// The 64 rows are parsed from after the length word, whatever the word says: data that ends
// before its 64th row end reads on into the pattern's padding (zeros: row ends), and so does a
// word that ends inside an entry: the entry is completed from the padding (instrument 0, no
// instrument), and rows are read on into the next pattern's word and data.
TEST(S3mLoad, PatternDataAgainstItsLengthWord) {
    s3m_writer::Pattern p;
    p.at(0, 3) = {note(4, 0), 1, 0xFF, 0, 0};
    std::vector<uint8_t> whole = s3m_writer::packPattern(p);
    std::vector<uint8_t> short63(whole.begin(), whole.end() - 1);   // 63 row ends
    std::vector<uint8_t> extra = whole;
    extra.push_back(0);                                              // a byte after the 64th row
    std::vector<uint8_t> cut(whole.begin(), whole.begin() + 2);      // inside an entry
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        uint8_t firstNote;       // channel 3's note in row 0
        uint8_t firstInstrument;
        int lastChannel;         // raised only by entries with a note and an instrument
    };
    for (const Case& c : {Case{"whole", whole, 96, 0, 3}, Case{"63 row ends", short63, 96, 0, 3},
                          Case{"a byte after the rows", extra, 96, 0, 3},
                          Case{"cut inside an entry", cut, 96, kNoInstrument, 2}}) {
        ModuleMachine m;
        s3m_writer::Song song = oneSampleSong();
        song.patterns[0].packed = c.data;
        song.patterns.push_back({});
        song.patterns[1].at(0, 2) = {note(4, 0), 1, 0xFF, 0, 0};
        song.orders = {1, 0, 0xFF};
        ASSERT_EQ(m.load(s3m_writer::writeS3m(song), "D.S3M"), player::LoadError::None) << c.what;
        auto rows = patternRowsOf(0);
        EXPECT_EQ(rows.size(), 64u) << c.what;
        EXPECT_EQ(entryAt(rows, 0, 3).note, c.firstNote) << c.what;
        EXPECT_EQ(entryAt(rows, 0, 3).instrument, c.firstInstrument) << c.what;
        if (c.data != cut) {
            EXPECT_EQ(currentModule().patterns[0].size, whole.size()) << c.what;
        }
        EXPECT_EQ(currentModule().lastChannel, c.lastChannel) << c.what;
        EXPECT_EQ(loadWarning(), "") << c.what;
    }
}

TEST(S3mLoad, NotesInstrumentsAndVolumes) {
    ModuleMachine m;
    s3m_writer::Song song = oneSampleSong();
    song.samples.push_back({});
    song.samples[1].type = 0;  // an empty slot
    song.samples.push_back(rampSample(100));
    s3m_writer::Pattern p;
    const s3m_writer::Cell cells[] = {
        {note(4, 0), 1, 64, 0, 0},                 // C-4: note index 48
        {note(7, 11), 3, 70, 0, 0},                // B-7, volume limited to 64
        {note(8, 0), 1, 0xFF, 0, 0},               // octave 8: no note
        {note(3, 12), 1, 0xFF, 0, 0},              // semitone 12: no note
        {s3m_writer::kNoteCut, 0, 0xFF, 0, 0},     // note cut stays
        {note(2, 5), 2, 0xFF, 0, 0},               // the empty slot
        {note(2, 5), 4, 0xFF, 0, 0},               // beyond the instruments
        {s3m_writer::kNoNote, 3, 0xFF, 0, 0},      // an instrument alone
    };
    for (size_t i = 0; i < std::size(cells); ++i) p.at(int(i), 4) = cells[i];
    song.patterns[0] = p;
    ASSERT_EQ(m.load(s3m_writer::writeS3m(song), "N.S3M"), player::LoadError::None);
    auto rows = patternRowsOf(0);
    struct Expected {
        uint8_t note, instrument;
    };
    const Expected expected[] = {{96, 0}, {190, 4}, {kNoNote, 0}, {kNoNote, 0}, {kKeyOff, kNoInstrument},
                                 {58, kNoInstrument}, {58, kNoInstrument}, {kNoNote, 4}};
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(entryAt(rows, int(i), 4).note, expected[i].note) << i;
        EXPECT_EQ(entryAt(rows, int(i), 4).instrument, expected[i].instrument) << i;
    }
    EXPECT_EQ(entryAt(rows, 0, 4).volume, 64);
    EXPECT_EQ(entryAt(rows, 1, 4).volume, 64);
    const Module& mod = currentModule();
    EXPECT_EQ(mod.samples[1].length, 0xFFFFFFFFu);
    EXPECT_TRUE(mod.instrumentUsed[0] && mod.instrumentUsed[2]);
    EXPECT_FALSE(mod.instrumentUsed[1]);
    EXPECT_EQ(mod.lastChannel, 4);
}

TEST(S3mLoad, CommandTranslations) {
    struct Case {
        const char* what;
        char letter;
        uint8_t info;
        uint8_t code, parameter;
    };
    const Case cases[] = {
        {"A00 dropped", 'A', 0x00, 0xFF, 0x00},      {"A06", 'A', 0x06, 0x13, 0x06},
        {"B02", 'B', 0x02, 0x0B, 0x02},              {"C10", 'C', 0x10, 0x0D, 0x10},
        {"DF3 fine down", 'D', 0xF3, 0x0E, 0xB3},    {"D3F fine up", 'D', 0x3F, 0x0E, 0xA3},
        {"DFF", 'D', 0xFF, 0x0E, 0xAF},              {"D0F", 'D', 0x0F, 0x0A, 0x0F},
        {"D40", 'D', 0x40, 0x0A, 0x40},              {"D23 both ways", 'D', 0x23, 0x0A, 0x03},
        {"E20", 'E', 0x20, 0x02, 0x20},              {"EF4 fine", 'E', 0xF4, 0x0E, 0x24},
        {"EE4 extra fine", 'E', 0xE4, 0x10, 0x04},   {"F20", 'F', 0x20, 0x01, 0x20},
        {"FF4 fine", 'F', 0xF4, 0x0E, 0x14},         {"FE4 extra fine", 'F', 0xE4, 0x11, 0x04},
        {"G10", 'G', 0x10, 0x03, 0x10},              {"H48", 'H', 0x48, 0x04, 0x48},
        {"I23", 'I', 0x23, 0x12, 0x23},              {"J37", 'J', 0x37, 0x25, 0x37},
        {"K01", 'K', 0x01, 0x06, 0x01},              {"L10", 'L', 0x10, 0x05, 0x10},
        {"M20 dropped", 'M', 0x20, 0xFF, 0x20},      {"N20 dropped", 'N', 0x20, 0xFF, 0x20},
        {"O10", 'O', 0x10, 0x09, 0x10},              {"P20 dropped", 'P', 0x20, 0xFF, 0x20},
        {"Q13", 'Q', 0x13, 0x15, 0x13},              {"R22", 'R', 0x22, 0x07, 0x22},
        {"S12 glissando", 'S', 0x12, 0x0E, 0x32},    {"S23 finetune dropped", 'S', 0x23, 0x0E, 0xFF},
        {"S31", 'S', 0x31, 0x0E, 0x41},              {"S42", 'S', 0x42, 0x0E, 0x72},
        {"S82 panning", 'S', 0x82, 0x17, 0x02},      {"SB2 loop", 'S', 0xB2, 0x0E, 0x62},
        {"SC3 cut", 'S', 0xC3, 0x0E, 0xC3},          {"SD1 delay", 'S', 0xD1, 0x0E, 0xD1},
        {"SE2 pattern delay", 'S', 0xE2, 0x0E, 0xE2}, {"SF0 dropped", 'S', 0xF0, 0x0E, 0xFF},
        {"T20 dropped", 'T', 0x20, 0xFF, 0x00},      {"T21", 'T', 0x21, 0x14, 0x21},
        {"U22", 'U', 0x22, 0x18, 0x22},              {"V30", 'V', 0x30, 0x16, 0x30},
        {"W10 dropped", 'W', 0x10, 0xFF, 0x10},      {"X40", 'X', 0x40, 0x08, 0x40},
        {"Y beyond X", 'Y', 0x40, 0x00, 0x00},       {"Z beyond X", 'Z', 0x01, 0x00, 0x00},
    };
    ASSERT_LE(std::size(cases), 64u);
    ModuleMachine m;
    s3m_writer::Song song = oneSampleSong();
    s3m_writer::Pattern p;
    for (size_t i = 0; i < std::size(cases); ++i) p.at(int(i), 1) = {s3m_writer::kNoNote, 0, 0xFF, command(cases[i].letter), cases[i].info};
    song.patterns[0] = p;
    ASSERT_EQ(m.load(s3m_writer::writeS3m(song), "C.S3M"), player::LoadError::None);
    auto rows = patternRowsOf(0);
    for (size_t i = 0; i < std::size(cases); ++i) {
        testing_support::Entry e = entryAt(rows, int(i), 1);
        EXPECT_TRUE(e.hasEffect) << cases[i].what;
        EXPECT_EQ(e.effect, cases[i].code) << cases[i].what;
        EXPECT_EQ(e.parameter, cases[i].parameter) << cases[i].what;
    }
}

TEST(S3mLoad, EffectMemoryPerChannelAndPattern) {
    ModuleMachine m;
    s3m_writer::Song song = oneSampleSong();
    s3m_writer::Pattern first;
    auto fx = [](char letter, uint8_t info) { return s3m_writer::Cell{s3m_writer::kNoNote, 0, 0xFF, command(letter), info}; };
    first.at(0, 0) = fx('D', 0x04);
    first.at(1, 0) = fx('D', 0x00);   // recalls 04
    first.at(2, 1) = fx('D', 0x00);   // another channel: nothing to recall
    first.at(3, 0) = fx('H', 0xF2);   // any command with info sets the memory
    first.at(4, 0) = fx('E', 0x00);   // recalls F2: a fine slide
    first.at(5, 0) = fx('F', 0x00);
    first.at(6, 0) = fx('D', 0x00);   // F2 as a slide: fine down by 2
    s3m_writer::Pattern second;
    second.at(0, 0) = fx('D', 0x00);
    song.patterns = {first, second};
    song.orders = {0, 1, 0xFF};
    ASSERT_EQ(m.load(s3m_writer::writeS3m(song), "M.S3M"), player::LoadError::None);
    auto rows = patternRowsOf(0);
    auto check = [&](int row, int channel, uint8_t code, uint8_t parameter) {
        testing_support::Entry e = entryAt(rows, row, channel);
        EXPECT_EQ(e.effect, code) << row;
        EXPECT_EQ(e.parameter, parameter) << row;
    };
    check(1, 0, 0x0A, 0x04);
    check(2, 1, 0x0A, 0x00);
    check(4, 0, 0x0E, 0x22);
    check(5, 0, 0x0E, 0x12);
    check(6, 0, 0x0E, 0xB2);
    rows = patternRowsOf(1);
    check(0, 0, 0x0A, 0x00);
}

TEST(S3mLoad, LastChannelFromThePatternData) {
    struct Case {
        const char* what;
        int channel;
        s3m_writer::Cell cell;
        int lastChannel;
    };
    auto fx = [](char letter, uint8_t info) { return s3m_writer::Cell{s3m_writer::kNoNote, 0, 0xFF, command(letter), info}; };
    const Case cases[] = {
        {"note and instrument", 6, {note(4, 0), 1, 0xFF, 0, 0}, 6},
        {"note without instrument", 6, {note(4, 0), 0, 0xFF, 0, 0}, 1},
        {"note cut", 6, {s3m_writer::kNoteCut, 1, 0xFF, 0, 0}, 1},
        {"volume alone", 6, {s3m_writer::kNoNote, 0, 20, 0, 0}, 1},
        {"vibrato", 6, fx('H', 0x11), 1},
        {"speed", 6, fx('A', 0x03), 6},
        {"jump", 6, fx('B', 0x00), 6},
        {"break", 6, fx('C', 0x00), 6},
        {"tempo", 6, fx('T', 0x80), 6},
        {"global volume", 6, fx('V', 0x20), 6},
        {"past the channel limit", 9, {note(4, 0), 1, 0xFF, 0, 0}, 8},
        {"an unused channel", 10, {note(4, 0), 1, 0xFF, 0, 0}, 1},
        {"speed on an unused channel", 10, fx('A', 0x03), 1},
    };
    for (const Case& c : cases) {
        ModuleMachine m;
        s3m_writer::Song song = oneSampleSong();
        song.channelSettings[9] = 4;  // nine channels in use: 0..7 and 9
        song.patterns[0].at(0, c.channel) = c.cell;
        ASSERT_EQ(m.load(s3m_writer::writeS3m(song), "L.S3M"), player::LoadError::None) << c.what;
        EXPECT_EQ(currentModule().lastChannel, c.lastChannel) << c.what;
    }
}

TEST(S3mLoad, SampleHeadersAndData) {
    struct Case {
        const char* what;
        uint8_t version;
        bool loop;
        uint32_t loopBegin, loopEnd;
        uint16_t loops;
        uint32_t loopLength;
    };
    const Case cases[] = {
        {"unsigned, looping", 2, true, 100, 300, 1, 200},
        {"signed", 1, false, 100, 300, 0, 0},
        {"loop end not above its begin", 2, true, 300, 300, 0, 0},
        {"loop flag clear", 2, false, 100, 300, 0, 0},
    };
    for (const Case& c : cases) {
        ModuleMachine m;
        s3m_writer::Song song = oneSampleSong();
        song.formatVersion = c.version;
        s3m_writer::Sample& s = song.samples[0];
        s.loop = c.loop;
        s.loopBegin = c.loopBegin;
        s.loopEnd = c.loopEnd;
        s.volume = 70;
        s.c2Speed = 0x12345;
        ASSERT_EQ(m.load(s3m_writer::writeS3m(song), "S.S3M"), player::LoadError::None) << c.what;
        const Sample& out = currentModule().samples[0];
        EXPECT_EQ(currentModule().samplesSigned, c.version == 1) << c.what;
        EXPECT_EQ(out.volume, 64) << c.what;
        EXPECT_EQ(out.c4Speed, 0x2345) << c.what;
        EXPECT_EQ(out.loops, c.loops) << c.what;
        EXPECT_EQ(out.loopLength, c.loopLength) << c.what;
        std::vector<int8_t> data = testing_support::storedSample(out);
        ASSERT_EQ(data.size(), c.loops ? 300u : 1000u) << c.what;
        EXPECT_EQ(data[7], 14) << c.what << ": signed in memory either way";
        EXPECT_EQ(data[100], int8_t(200)) << c.what;
    }
}

TEST(S3mLoad, SixteenBitSamplesPlayAsEightBit) {
    for (uint8_t version : {1, 2}) {
        ModuleMachine m;
        s3m_writer::Song song = oneSampleSong();
        song.formatVersion = version;
        s3m_writer::Sample& s = song.samples[0];
        s.sixteenBit = true;
        s.points.clear();
        for (int i = 0; i < 2000; ++i) s.points.push_back(int16_t(i * 30 - 30000));
        s.loop = true;
        s.loopBegin = 500;
        s.loopEnd = 1500;
        ASSERT_EQ(m.load(s3m_writer::writeS3m(song), "W.S3M"), player::LoadError::None);
        const Sample& out = currentModule().samples[0];
        EXPECT_EQ(out.length, 4000u) << "bytes in the file";
        EXPECT_EQ(out.bits, 8);
        EXPECT_EQ(out.fileBits, 16);
        EXPECT_EQ(out.storedLength, 1500u);
        EXPECT_EQ(out.loopStart, 500u);
        EXPECT_EQ(out.loopLength, 1000u);
        std::vector<int8_t> data = testing_support::storedSample(out, kGuardBytes);
        for (int i : {0, 1, 700, 1499}) EXPECT_EQ(data[size_t(i)], int8_t((i * 30 - 30000) >> 8)) << i;
        EXPECT_EQ(data[1500], data[500]) << "the guard area repeats the loop";
    }
}

// A stereo sample stores its left side, then its right, `length` points each: loaded, each
// pair becomes its average, narrowed like mono data, in every storage.
TEST(S3mLoad, StereoSamplesMixToMono) {
    using testing_support::MachineMemory;
    struct Case {
        const char* what;
        uint8_t version;
        bool sixteenBit;
        MachineMemory memory;
    };
    const Case cases[] = {
        {"8-bit unsigned, XMS", 2, false, MachineMemory{}},    {"8-bit signed, EMS", 1, false, MachineMemory{0, 4096}},
        {"16-bit unsigned, EMS", 2, true, MachineMemory{0, 4096}}, {"16-bit signed, conventional", 1, true, MachineMemory{0, 0}},
        {"8-bit unsigned, conventional", 2, false, MachineMemory{0, 0}}, {"16-bit signed, XMS", 1, true, MachineMemory{}},
    };
    constexpr int kPoints = 600;
    auto left = [](int i, bool wide) { return wide ? i * 97 - 29000 : int(int8_t(i * 3 - 100)); };
    auto right = [](int i, bool wide) { return wide ? 31000 - i * 61 : int(int8_t(50 - i * 7)); };
    for (const Case& c : cases) {
        ModuleMachine m(c.memory);
        s3m_writer::Song song = oneSampleSong();
        song.formatVersion = c.version;
        s3m_writer::Sample& s = song.samples[0];
        s.sixteenBit = c.sixteenBit;
        s.points.clear();
        for (int i = 0; i < kPoints; ++i) {
            s.points.push_back(int16_t(left(i, c.sixteenBit)));
            s.rightPoints.push_back(int16_t(right(i, c.sixteenBit)));
        }
        s.loop = true;
        s.loopBegin = 100;
        s.loopEnd = 400;
        song.samples.push_back(rampSample(300, 3));
        song.patterns[0].at(1, 1) = {note(4, 0), 2, 0xFF, 0, 0};
        std::vector<uint8_t> file = s3m_writer::writeS3m(song);
        ASSERT_EQ(m.load(file, "STEREO.S3M"), player::LoadError::None) << c.what;
        const Sample& out = currentModule().samples[0];
        uint32_t fileBytes = kPoints * (c.sixteenBit ? 2u : 1u) * 2;
        EXPECT_EQ(out.length, fileBytes) << c.what;
        EXPECT_EQ(out.fileChannels, 2) << c.what;
        EXPECT_EQ(out.channels, 1) << c.what;
        EXPECT_EQ(out.bits, 8) << c.what;
        EXPECT_EQ(out.storedLength, 400u) << c.what << ": cut after the loop end";
        EXPECT_EQ(out.loopStart, 100u) << c.what;
        EXPECT_EQ(out.loopLength, 300u) << c.what;
        std::vector<uint8_t> data = testing_support::sampleBytes(out, out.storedLength + kGuardBytes);
        ASSERT_EQ(data.size(), 400u + kGuardBytes) << c.what;
        for (int i : {0, 1, 99, 250, 399}) {
            int mixed = (left(i, c.sixteenBit) + right(i, c.sixteenBit)) >> 1;
            EXPECT_EQ(int8_t(data[size_t(i)]), int8_t(c.sixteenBit ? mixed >> 8 : mixed)) << c.what << " " << i;
        }
        EXPECT_EQ(data[400], data[100]) << c.what << ": the guard area repeats the loop";
        std::vector<uint8_t> next = testing_support::sampleBytes(currentModule().samples[1], 300);
        EXPECT_EQ(int8_t(next[5]), 15) << c.what;
        // Both sides count in the file's sample bytes and extent.
        const LoadContext& context = loadContext();
        EXPECT_EQ(context.totalSampleBytes, fileBytes + 300) << c.what;
        EXPECT_EQ(context.moduleExtent, file.size()) << c.what;
    }
}

// The storage limit of 64000 bytes counts what the file holds of both sides (as it counts two
// bytes per 16-bit point): 32000 points of a long 8-bit stereo sample are kept, their right
// sides read from where the right side starts.
TEST(S3mLoad, LongStereoSampleKeepsWhatTheLimitHolds) {
    ModuleMachine m;
    s3m_writer::Song song = oneSampleSong();
    s3m_writer::Sample& s = song.samples[0];
    s.points.assign(40000, 0);
    for (int i = 0; i < 40000; ++i) s.rightPoints.push_back(int16_t(i % 100));
    ASSERT_EQ(m.load(s3m_writer::writeS3m(song), "LONG.S3M"), player::LoadError::None);
    const Sample& out = currentModule().samples[0];
    EXPECT_EQ(out.length, 80000u);
    ASSERT_EQ(out.storedLength, 32000u);
    std::vector<int8_t> data = testing_support::storedSample(out);
    for (int i : {0, 51, 31999}) EXPECT_EQ(data[size_t(i)], (i % 100) / 2) << i;
}

// The right side lies after the left in the file: when the file ends inside it, the points
// whose right side is missing are silent, as other data past the end of the file.
TEST(S3mLoad, StereoSampleCutByTheEndOfTheFile) {
    ModuleMachine m;
    s3m_writer::Song song = oneSampleSong();
    s3m_writer::Sample& s = song.samples[0];
    s.points.assign(400, 40);
    s.rightPoints.assign(400, 20);
    std::vector<uint8_t> file = s3m_writer::writeS3m(song);
    file.erase(file.end() - 150, file.end());  // the last 150 points of the right side
    ASSERT_EQ(m.load(file, "CUT.S3M"), player::LoadError::None);
    const Sample& out = currentModule().samples[0];
    ASSERT_EQ(out.storedLength, 400u);
    std::vector<int8_t> data = testing_support::storedSample(out);
    EXPECT_EQ(data[0], 30);
    EXPECT_EQ(data[249], 30);
    EXPECT_EQ(data[250], 0);
    EXPECT_EQ(data[399], 0);
}

TEST(S3mLoad, SampleDataPast1MB) {
    ModuleMachine m;
    s3m_writer::Song song = oneSampleSong();
    song.samples[0].highParapointer = true;
    std::vector<uint8_t> file = s3m_writer::writeS3m(song);
    ASSERT_GT(file.size(), 0x100000u);
    ASSERT_EQ(m.load(file, "HIGH.S3M"), player::LoadError::None);
    std::vector<int8_t> data = testing_support::storedSample(currentModule().samples[0]);
    EXPECT_EQ(data[3], 6);
}

}  // namespace
