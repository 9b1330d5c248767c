#include "format_files.h"

#include <gtest/gtest.h>

namespace {

using namespace player;
using testing_support::entryAt;
using testing_support::ModuleMachine;
using testing_support::patternIsEmpty;
using testing_support::patternRowsOf;

mtm_writer::Sample rampSample(size_t n, int step = 1) {
    mtm_writer::Sample s;
    for (size_t i = 0; i < n; ++i) s.points.push_back(int16_t(int8_t(int(i) * step)));
    return s;
}

mtm_writer::Track trackWith(int row, mtm_writer::Cell c) {
    mtm_writer::Track t{};
    t[size_t(row)] = c;
    return t;
}

// Four channels, one pattern of four tracks, two samples.
mtm_writer::Song smallSong() {
    mtm_writer::Song s;
    s.channels = 4;
    s.orders = {0};
    std::vector<mtm_writer::Cell> cells(64 * 4);
    cells[0] = {24, 1, 0, 0};
    cells[4 * 2 + 3] = {36, 2, 0xC, 0x20};
    s.addPattern(cells);
    s.samples = {rampSample(800, 2), rampSample(300, -1)};
    s.comment = "made by the mtm writer";
    return s;
}

TEST(MtmLoad, HeaderAndSamples) {
    ModuleMachine m;
    mtm_writer::Song song = smallSong();
    song.panPositions[0] = 7;
    song.panPositions[1] = 8;
    song.samples[0].finetune = 15;
    song.samples[0].volume = 80;
    song.samples[0].loopStart = 100;
    song.samples[0].loopEnd = 500;
    song.samples[1].finetune = 16;
    song.samples[1].loopStart = 200;
    song.samples[1].loopEnd = 100;  // ends before it starts
    ASSERT_EQ(m.load(mtm_writer::writeMtm(song), "SONG.MTM"), player::LoadError::None);
    const Module& mod = currentModule();
    EXPECT_EQ(mod.sourceFormat, SourceFormat::Mtm);
    EXPECT_EQ(mod.lastChannel, 3);
    EXPECT_EQ(mod.initialSpeed, 6);
    EXPECT_EQ(mod.initialTempo, 125);
    EXPECT_EQ(mod.tickRate, 50);
    EXPECT_EQ(mod.globalVolume, 64);
    EXPECT_EQ(mod.channelPanning[0], -32);
    EXPECT_EQ(mod.channelPanning[1], 32);
    EXPECT_EQ(mod.channelPanning[2], 32);
    EXPECT_EQ(mod.channelPanning[3], -32);
    const Sample& a = mod.samples[0];
    EXPECT_EQ(a.c4Speed, 8210);
    EXPECT_EQ(a.volume, 64);
    EXPECT_EQ(a.loops, 1);
    EXPECT_EQ(a.storedLength, 500u);
    EXPECT_EQ(mod.samples[1].c4Speed, 8287);
    EXPECT_EQ(mod.samples[1].loops, 0);
    EXPECT_EQ(mod.samples[1].storedLength, 300u);
    std::vector<int8_t> data = testing_support::storedSample(a);
    EXPECT_EQ(data[3], 6) << "unsigned in the file, signed in memory, read after the comment";
    EXPECT_EQ(testing_support::storedSample(mod.samples[1])[5], -5);
}

TEST(MtmLoad, HeaderErrorsInTheirOrder) {
    struct Case {
        const char* what;
        int channels, lastOrder, samples;
        player::PlayerError error;
    };
    const Case cases[] = {
        {"no channels", 0, 0, 2, load_error::kChannelCount},
        {"33 channels", 33, 0, 2, load_error::kChannelCount},
        {"32 channels", 32, 0, 2, {}},
        {"last order 255", 4, 255, 2, load_error::kSongLength},
        {"129 orders past the 128-entry list", 4, 128, 2, load_error::kSongLength},
        {"128 orders", 4, 127, 2, {}},
        {"129 samples", 4, 0, 129, load_error::kTooManyInstruments},
        {"channels before the song length", 0, 255, 129, load_error::kChannelCount},
        {"song length before the samples", 4, 255, 129, load_error::kSongLength},
    };
    for (const Case& c : cases) {
        ModuleMachine m;
        mtm_writer::Song song = smallSong();
        song.channelsField = uint8_t(c.channels);
        song.lastOrderField = uint8_t(c.lastOrder);
        song.samplesField = uint8_t(c.samples);
        if (c.samples > 2) song.samples.resize(size_t(c.samples));
        uint32_t before = m.pc().heap.totalFree();
        EXPECT_EQ(m.load(mtm_writer::writeMtm(song), "E.MTM"), c.error) << c.what;
        if (!c.error.ok()) {
            EXPECT_EQ(m.pc().heap.totalFree(), before) << c.what;
        }
    }
}

TEST(MtmLoad, PatternsFromSharedTracks) {
    ModuleMachine m;
    mtm_writer::Song song = smallSong();
    song.tracks.clear();
    song.sequences.clear();
    for (int t = 1; t <= 7; ++t) song.tracks.push_back(trackWith(t, {uint8_t(10 + t), 1, 0, 0}));
    song.sequences.push_back({5, 5, 7, 5});
    song.sequences.push_back({0, 9, 1, 0});  // the empty track and a number past the tracks
    song.orders = {0, 1, 0, 3};              // pattern 3 is not in the file
    ASSERT_EQ(m.load(mtm_writer::writeMtm(song), "T.MTM"), player::LoadError::None);
    auto rows = patternRowsOf(0);
    for (int ch : {0, 1, 3}) {
        EXPECT_EQ(entryAt(rows, 5, ch).note, (15 + 24) * 2) << ch;
        EXPECT_EQ(entryAt(rows, 5, ch).instrument, 0) << ch;
    }
    EXPECT_EQ(entryAt(rows, 7, 2).note, (17 + 24) * 2);
    EXPECT_EQ(rows.size(), 64u);
    rows = patternRowsOf(1);
    EXPECT_EQ(entryAt(rows, 1, 2).note, (11 + 24) * 2);
    for (int r = 0; r < 64; ++r) {
        for (int ch : {0, 1, 3}) EXPECT_EQ(entryAt(rows, r, ch).channel, -1) << r << " " << ch;
    }
    const Module& mod = currentModule();
    EXPECT_TRUE(patternIsEmpty(3));
    EXPECT_EQ(mod.orderPatterns[3], mod.patterns[3].data);
    EXPECT_EQ(mod.orderPatterns[2], mod.patterns[0].data);
}

TEST(MtmLoad, CellsAreChecked) {
    struct Case {
        const char* what;
        mtm_writer::Cell cell;
        uint8_t note, instrument;
        bool hasEffect;
        uint8_t effect, parameter;
    };
    const Case cases[] = {
        {"note 1", {1, 1, 0, 0}, 50, 0, false, 0, 0},
        {"note 63", {63, 2, 0, 0}, 174, 2, false, 0, 0},
        {"sample 3 has no data", {10, 3, 0, 0}, 68, kNoInstrument, false, 0, 0},
        {"sample beyond the count", {10, 9, 0, 0}, 68, kNoInstrument, false, 0, 0},
        {"C50 is limited", {0, 0, 0xC, 0x50}, kNoNote, kNoInstrument, true, 0xC, 0x40},
        {"F00 loses its effect", {0, 0, 0xF, 0x00}, kNoNote, kNoInstrument, false, 0, 0},
        {"100 loses its effect", {0, 0, 0x1, 0x00}, kNoNote, kNoInstrument, false, 0, 0},
        {"200 loses its effect", {0, 0, 0x2, 0x00}, kNoNote, kNoInstrument, false, 0, 0},
        {"E01 stays", {0, 0, 0xE, 0x01}, kNoNote, kNoInstrument, true, 0xE, 0x01},
        {"A12 stays", {0, 0, 0xA, 0x12}, kNoNote, kNoInstrument, true, 0xA, 0x12},
        {"047 arpeggio", {0, 0, 0x0, 0x47}, kNoNote, kNoInstrument, true, 0x0, 0x47},
    };
    ModuleMachine m;
    mtm_writer::Song song = smallSong();
    song.samples.push_back({});  // sample 3: no data
    std::vector<mtm_writer::Cell> cells(64 * 4);
    for (size_t i = 0; i < std::size(cases); ++i) cells[i * 4 + 1] = cases[i].cell;
    song.tracks.clear();
    song.sequences.clear();
    song.addPattern(cells);
    ASSERT_EQ(m.load(mtm_writer::writeMtm(song), "C.MTM"), player::LoadError::None);
    auto rows = patternRowsOf(0);
    for (size_t i = 0; i < std::size(cases); ++i) {
        testing_support::Entry e = entryAt(rows, int(i), 1);
        EXPECT_EQ(e.note, cases[i].note) << cases[i].what;
        EXPECT_EQ(e.instrument, cases[i].instrument) << cases[i].what;
        EXPECT_EQ(e.hasEffect, cases[i].hasEffect) << cases[i].what;
        EXPECT_EQ(e.effect, cases[i].effect) << cases[i].what;
        EXPECT_EQ(e.parameter, cases[i].parameter) << cases[i].what;
    }
    EXPECT_TRUE(currentModule().instrumentUsed[2]) << "named validly, though empty";
    EXPECT_FALSE(currentModule().samples[2].hasData());
}

TEST(MtmLoad, OneChannelAnd32RowTracks) {
    ModuleMachine m;
    mtm_writer::Song song;
    song.channels = 1;
    song.rowsPerTrack = 32;
    std::vector<mtm_writer::Cell> cells(64);
    cells[40] = {24, 1, 0, 0};
    song.addPattern(cells);
    song.samples = {rampSample(100)};
    ASSERT_EQ(m.load(mtm_writer::writeMtm(song), "ONE.MTM"), player::LoadError::None);
    EXPECT_EQ(currentModule().lastChannel, 1);
    EXPECT_EQ(entryAt(patternRowsOf(0), 40, 0).note, 96) << "tracks always have 64 rows";
}

TEST(MtmLoad, SixteenBitSamplesPlayAsEightBit) {
    ModuleMachine m;
    mtm_writer::Song song = smallSong();
    mtm_writer::Sample& s = song.samples[0];
    s.sixteenBit = true;
    s.points.clear();
    for (int i = 0; i < 1000; ++i) s.points.push_back(int16_t(i * 60 - 30000));
    s.loopStart = 400;
    s.loopEnd = 1600;
    ASSERT_EQ(m.load(mtm_writer::writeMtm(song), "W.MTM"), player::LoadError::None);
    const Sample& out = currentModule().samples[0];
    EXPECT_EQ(out.length, 2000u);
    EXPECT_EQ(out.bits, 8);
    EXPECT_EQ(out.fileBits, 16);
    EXPECT_EQ(out.storedLength, 800u);
    EXPECT_EQ(out.loopStart, 200u);
    EXPECT_EQ(out.loopLength, 600u);
    std::vector<int8_t> data = testing_support::storedSample(out);
    for (int i : {0, 1, 500, 799}) EXPECT_EQ(data[size_t(i)], int8_t((i * 60 - 30000) >> 8)) << i;
    EXPECT_EQ(testing_support::storedSample(currentModule().samples[1])[4], -4) << "the next sample follows";
}

TEST(MtmLoad, ShortFiles) {
    mtm_writer::Song song = smallSong();
    std::vector<uint8_t> whole = mtm_writer::writeMtm(song);
    size_t tracksAt = 66 + 37 * 2 + 128;
    size_t sequenceAt = tracksAt + 192 * song.tracks.size();
    size_t samplesAt = sequenceAt + 64 + song.comment.size();
    struct Case {
        const char* what;
        size_t keep;
        player::PlayerError error;
    };
    // Before the samples nothing is left to play: the file is cut short.
    for (Case c : {Case{"inside the header", 40, load_error::kFileTooShort},
                   Case{"inside the order list", tracksAt - 10, load_error::kFileTooShort},
                   Case{"inside the tracks", tracksAt + 100, load_error::kFileTooShort},
                   Case{"inside the sequence table", sequenceAt + 10, load_error::kFileTooShort},
                   Case{"inside the first sample", samplesAt + 50, {}}}) {
        ModuleMachine m;
        std::vector<uint8_t> file(whole.begin(), whole.begin() + long(c.keep));
        uint32_t before = m.pc().heap.totalFree();
        EXPECT_EQ(m.load(file, "CUT.MTM"), c.error) << c.what;
        if (!c.error.ok()) {
            EXPECT_EQ(m.pc().heap.totalFree(), before) << c.what;
            continue;
        }
        // The sample is cut where the file ends, with silence after it.
        std::vector<int8_t> data = testing_support::storedSample(currentModule().samples[0], 1);
        ASSERT_EQ(data.size(), 51u);
        EXPECT_EQ(data[49], int8_t(98));
        EXPECT_EQ(data[50], 0);
        EXPECT_EQ(loadWarning(), "the file ends inside sample 1; 2 samples are silent");
    }
}

}  // namespace
