#include "format_files.h"
#include "player/loading/load_context.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace {

using namespace player;
using testing_support::entryAt;
using testing_support::ModuleMachine;
using testing_support::patternRowsOf;

mod_writer::Song twoSampleSong(int channels = 4, const std::string& signature = "M.K.") {
    mod_writer::Song s;
    s.signature = signature;
    s.channels = channels;
    s.orders = {0};
    mod_writer::Pattern p;
    p.at(0, 0, channels) = {mod_writer::period(2, 0), 1, 0, 0};
    p.at(1, channels - 1, channels) = {mod_writer::period(1, 0), 2, 0xC, 0x20};
    s.patterns.push_back(p);
    mod_writer::Sample a;
    a.points = testing_support::signedRamp(600, 3);
    a.volume = 50;
    mod_writer::Sample b;
    b.points = testing_support::signedRamp(300, -1);
    b.loopStartWords = 10;
    b.loopLengthWords = 50;
    s.samples = {a, b};
    return s;
}

TEST(ModLoad, SignaturesGiveTheLayoutAndChannels) {
    struct Case {
        const char* signature;
        int channels;
        int samples;
    };
    for (Case c : {Case{"M.K.", 4, 31}, Case{"M!K!", 8, 31}, Case{"OCTA", 8, 31}, Case{"6CHN", 6, 31},
                   Case{"FLT8", 8, 31}, Case{"TDZ3", 3, 31}, Case{"EXO4", 4, 31}, Case{"16CH", 16, 31},
                   Case{"32CH", 32, 31}, Case{"N.T.", 4, 15}, Case{"WXYZ", 4, 15}, Case{"XCHN", 4, 15},
                   Case{"0CHN", 4, 15}, Case{"1XCH", 4, 15}}) {
        ModuleMachine m;
        mod_writer::Song song = twoSampleSong(c.channels, c.samples == 31 ? c.signature : "");
        std::vector<uint8_t> file = mod_writer::writeMod(song);
        if (c.samples == 15) {  // the signature lands inside the first pattern
            file.resize(std::max<size_t>(file.size(), 1084));
            std::memcpy(file.data() + 1080, c.signature, 4);
        }
        ASSERT_EQ(m.load(file, "TUNE.MOD"), player::LoadError::None) << c.signature;
        const Module& mod = currentModule();
        EXPECT_EQ(mod.sourceFormat, SourceFormat::Mod) << c.signature;
        EXPECT_EQ(mod.lastChannel, c.channels - 1) << c.signature;
        EXPECT_EQ(mod.instrumentCount, c.samples) << c.signature;
        EXPECT_EQ(mod.sampleCount, c.samples) << c.signature;
        EXPECT_EQ(mod.samples[0].storedLength, 600u) << c.signature;
        EXPECT_EQ(testing_support::storedSample(mod.samples[0])[5], 15) << c.signature;
        auto rows = patternRowsOf(0);
        EXPECT_EQ(entryAt(rows, 0, 0).note, 96) << c.signature;
    }
}

// Two patterns, each with a note on channel 0 at row 0 and a note, sample 2 and a volume on
// the last channel at row 63 (pattern 1: row 62); played in the order 0, 1, 0. The track
// layouts get the same patterns as four tracks each, position by position.
mod_writer::Song variantSong(const std::string& signature, int channels) {
    mod_writer::Song s = twoSampleSong(channels, signature);
    s.orders = {0, 1, 0};
    s.patterns.resize(2);
    for (int p = 0; p < 2; ++p) {
        s.patterns[size_t(p)] = {};
        s.patterns[size_t(p)].at(0, 0, channels) = {mod_writer::period(2, p), 1, 0, 0};
        s.patterns[size_t(p)].at(63 - p, channels - 1, channels) = {mod_writer::period(1, 0), 2, 0xC, uint8_t(0x20 + p)};
    }
    if (!mod_writer::isTrackSignature(signature)) return s;
    for (uint8_t order : s.orders) {
        std::array<uint8_t, 4> position{};
        for (int ch = 0; ch < 4; ++ch) {
            std::vector<mod_writer::Cell> track;
            for (int row = 0; row < 64; ++row) track.push_back(s.patterns[order].at(row, ch, channels));
            position[size_t(ch)] = uint8_t(s.tracks.size());
            s.tracks.push_back(track);
        }
        s.positions.push_back(position);
    }
    return s;
}

// The variants that other trackers wrote: their channels, their pattern layouts, and the
// samples found after them.
TEST(ModLoad, SignaturesOfOtherTrackers) {
    struct Case {
        std::string signature;
        int channels;
    };
    for (const Case& c : {Case{"M&K!", 4}, Case{"FEST", 4}, Case{"CD81", 8}, Case{"CD61", 6}, Case{"FA04", 4},
                          Case{"FA06", 6}, Case{"FA08", 8}, Case{"FLT4", 4}, Case{"FLT8", 8},
                          Case{std::string("MTN\0", 4), 4}, Case{"IT10", 4}}) {
        ModuleMachine m;
        const std::vector<uint8_t> file = mod_writer::writeMod(variantSong(c.signature, c.channels));
        ASSERT_EQ(m.load(file, "TUNE.MOD"), player::LoadError::None) << c.signature;
        const Module& mod = currentModule();
        EXPECT_EQ(mod.lastChannel, c.channels - 1) << c.signature;
        EXPECT_EQ(mod.instrumentCount, 31) << c.signature;
        EXPECT_EQ(mod.lastOrderIndex, 2) << c.signature;
        for (int order = 0; order < 3; ++order) {
            const int p = order == 1;  // the pattern the order plays
            const uint8_t converted = mod.orderList[size_t(order)];
            ASSERT_EQ(mod.orderPatterns[size_t(order)], mod.patterns[converted].data) << c.signature;
            auto rows = patternRowsOf(converted);
            ASSERT_EQ(rows.size(), 64u) << c.signature << " order " << order;
            EXPECT_EQ(entryAt(rows, 0, 0).note, 2 * (48 + p)) << c.signature << " order " << order;
            const testing_support::Entry last = entryAt(rows, 63 - p, c.channels - 1);
            EXPECT_EQ(last.note, 2 * 36) << c.signature << " order " << order;
            EXPECT_EQ(last.instrument, 2) << c.signature << " order " << order;
            EXPECT_EQ(last.parameter, 0x20 + p) << c.signature << " order " << order;
        }
        EXPECT_EQ(testing_support::storedSample(mod.samples[0])[5], 15) << c.signature;
        EXPECT_EQ(testing_support::storedSample(mod.samples[1])[5], -5) << c.signature;
        EXPECT_EQ(loadWarning(), "") << c.signature;
        EXPECT_EQ(testing_support::checkUsableModule(), "") << c.signature;
    }
}

// NoiseTracker and His Master's NoiseTracker count finetunes in sixteenths downward.
TEST(ModLoad, NoiseTrackerFinetunes) {
    struct Case {
        const char* signature;
        uint8_t finetuneByte;
        int8_t finetune;
    };
    for (Case c : {Case{"M.K.", 2, 2}, Case{"M&K!", 2, -1}, Case{"FEST", 2, -1}, Case{"FEST", 3, -2},
                   Case{"FEST", 16, -8}, Case{"FEST", 17, 7}, Case{"FEST", 31, 0}, Case{"M&K!", 0, 0}}) {
        ModuleMachine m;
        mod_writer::Song song = twoSampleSong(4, c.signature);
        song.samples[0].finetune = c.finetuneByte;
        ASSERT_EQ(m.load(mod_writer::writeMod(song), "NT.MOD"), player::LoadError::None) << c.signature;
        EXPECT_EQ(currentModule().samples[0].finetune, c.finetune) << c.signature << " " << int(c.finetuneByte);
    }
}

TEST(ModLoad, ChannelCountsTheModuleCannotHoldAreRefused) {
    for (const char* signature : {"33CH", "99CH"}) {
        ModuleMachine m;
        std::vector<uint8_t> file = mod_writer::writeMod(twoSampleSong(4, "M.K."));
        std::memcpy(file.data() + 1080, signature, 4);
        uint32_t before = m.pc().heap.totalFree();
        EXPECT_EQ(m.load(file, "BIG.MOD"), load_error::kChannelCount) << signature;
        EXPECT_EQ(m.pc().heap.totalFree(), before);
    }
}

TEST(ModLoad, SettingsAndSampleHeaders) {
    ModuleMachine m;
    mod_writer::Song song = twoSampleSong();
    song.samples[0].finetune = 0x0F;
    song.samples[1].finetune = 0x10;
    song.samples.push_back({});
    song.samples[2].points = testing_support::signedRamp(100);
    song.samples[2].finetune = 0x08;
    song.samples[2].volume = 99;
    song.samples[2].loopStartWords = 0;
    song.samples[2].loopLengthWords = 1;
    ASSERT_EQ(m.load(mod_writer::writeMod(song)), player::LoadError::None);
    const Module& mod = currentModule();
    EXPECT_EQ(mod.initialSpeed, 6);
    EXPECT_EQ(mod.initialTempo, 125);
    EXPECT_EQ(mod.tickRate, 50);
    EXPECT_EQ(mod.globalVolume, 64);
    EXPECT_TRUE(mod.samplesSigned);
    const int32_t panning[] = {-32, 32, 32, -32, -32, 32, 32, -32};
    for (int c = 0; c < 8; ++c) EXPECT_EQ(mod.channelPanning[size_t(c)], panning[c]) << c;
    // The finetune nibble as eighths of a semitone, -8..7 (a byte above 15: none); every
    // sample's C4 speed is 8287, the finetune being in the note's period.
    EXPECT_EQ(mod.samples[0].finetune, -1);
    EXPECT_EQ(mod.samples[1].finetune, 0);
    EXPECT_EQ(mod.samples[2].finetune, -8);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(mod.samples[size_t(i)].c4Speed, 8287);
    EXPECT_EQ(mod.samples[0].volume, 50);
    EXPECT_EQ(mod.samples[2].volume, 64);
    EXPECT_EQ(mod.samples[1].loopStart, 20u);
    EXPECT_EQ(mod.samples[1].loopLength, 100u);
    EXPECT_EQ(mod.samples[1].loops, 1);
    EXPECT_EQ(mod.samples[2].loopLength, 2u);
    EXPECT_EQ(mod.samples[2].loops, 0);
    EXPECT_EQ(mod.samples[3].length, 0u);
}

TEST(ModLoad, PeriodsBecomeTheNearestNote) {
    struct Case {
        uint16_t period;
        uint8_t note;
    };
    const Case cases[] = {
        {428, 96},   {856, 72},   {113, 142},  {170, 128},  {440, 96},  {441, 94},
        {28, 190},   {4095, 18},  {27, kNoNote}, {0, kNoNote}, {1712, 48}, {3424, 24},
    };
    ModuleMachine m;
    mod_writer::Song song = twoSampleSong();
    mod_writer::Pattern p;
    for (size_t i = 0; i < std::size(cases); ++i) p.at(int(i), 1, 4) = {cases[i].period, 1, 0, 0};
    song.patterns[0] = p;
    ASSERT_EQ(m.load(mod_writer::writeMod(song)), player::LoadError::None);
    auto rows = patternRowsOf(0);
    for (size_t i = 0; i < std::size(cases); ++i) {
        testing_support::Entry e = entryAt(rows, int(i), 1);
        EXPECT_EQ(e.note, cases[i].note) << cases[i].period;
        EXPECT_EQ(e.instrument, 0) << cases[i].period;
    }
}

TEST(ModLoad, EffectsAreCheckedAndSamplesNamedValidly) {
    struct Case {
        const char* what;
        uint8_t sample, effect, parameter;
        bool kept;
        uint8_t effectAfter, parameterAfter;
    };
    const Case cases[] = {
        {"C50 is limited", 1, 0xC, 0x50, true, 0xC, 0x40},
        {"C40 stays", 1, 0xC, 0x40, true, 0xC, 0x40},
        {"E01 filter is removed", 1, 0xE, 0x01, false, 0, 0},
        {"E8x is removed", 1, 0xE, 0x81, false, 0, 0},
        {"EFx is removed", 1, 0xE, 0xF1, false, 0, 0},
        {"E93 stays", 1, 0xE, 0x93, true, 0xE, 0x93},
        {"F00 loses its effect", 1, 0xF, 0x00, false, 0, 0},
        {"F06 stays", 1, 0xF, 0x06, true, 0xF, 0x06},
        {"100 loses its effect", 1, 0x1, 0x00, false, 0, 0},
        {"200 loses its effect", 1, 0x2, 0x00, false, 0, 0},
        {"A12 slides two ways", 1, 0xA, 0x12, false, 0, 0},
        {"510 stays", 1, 0x5, 0x10, true, 0x5, 0x10},
        {"623 slides two ways", 1, 0x6, 0x23, false, 0, 0},
        {"902 reaches the end of 512 bytes", 2, 0x9, 0x02, false, 0, 0},
        {"901 lies inside", 2, 0x9, 0x01, true, 0x9, 0x01},
        {"905 without a sample", 0, 0x9, 0x05, true, 0x9, 0x05},
        {"D64 is removed", 1, 0xD, 0x64, false, 0, 0},
        {"D63 stays", 1, 0xD, 0x63, true, 0xD, 0x63},
        {"B02 past the last order stays (it ends the song)", 1, 0xB, 0x02, true, 0xB, 0x02},
        {"B01 stays", 1, 0xB, 0x01, true, 0xB, 0x01},
        {"037 arpeggio stays", 1, 0x0, 0x37, true, 0x0, 0x37},
    };
    ModuleMachine m;
    mod_writer::Song song = twoSampleSong();
    song.orders = {0, 0};
    song.samples[1].points = testing_support::signedRamp(512);
    mod_writer::Pattern p;
    for (size_t i = 0; i < std::size(cases); ++i)
        p.at(int(i), 2, 4) = {0, cases[i].sample, cases[i].effect, cases[i].parameter};
    song.patterns[0] = p;
    ASSERT_EQ(m.load(mod_writer::writeMod(song)), player::LoadError::None);
    auto rows = patternRowsOf(0);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        testing_support::Entry e = entryAt(rows, int(i), 2);
        EXPECT_EQ(e.hasEffect, c.kept) << c.what;
        EXPECT_EQ(e.effect, c.effectAfter) << c.what;
        EXPECT_EQ(e.parameter, c.parameterAfter) << c.what;
    }
}

TEST(ModLoad, InstrumentNumbers) {
    ModuleMachine m;
    mod_writer::Song song = twoSampleSong();
    song.samples.resize(4);  // samples 3 and 4 have no data
    mod_writer::Pattern p;
    p.at(0, 0, 4) = {428, 2, 0, 0};
    p.at(1, 0, 4) = {428, 3, 0, 0};    // length 0: no sample
    p.at(2, 0, 4) = {0, 31, 0, 0};     // an empty slot
    p.at(3, 0, 4) = {428, 0, 0, 0};    // a note alone
    song.patterns[0] = p;
    ASSERT_EQ(m.load(mod_writer::writeMod(song)), player::LoadError::None);
    auto rows = patternRowsOf(0);
    EXPECT_EQ(entryAt(rows, 0, 0).instrument, 2);
    EXPECT_EQ(entryAt(rows, 1, 0).instrument, kNoInstrument);
    EXPECT_EQ(entryAt(rows, 1, 0).note, 96);
    EXPECT_EQ(entryAt(rows, 2, 0).channel, -1) << "no note, no sample, no effect: no entry";
    EXPECT_EQ(entryAt(rows, 3, 0).instrument, kNoInstrument);
    const Module& mod = currentModule();
    EXPECT_FALSE(mod.instrumentUsed[0]);
    EXPECT_TRUE(mod.instrumentUsed[1]);
    EXPECT_FALSE(mod.instrumentUsed[2]);
    EXPECT_FALSE(mod.samples[0].hasData()) << "a sample no pattern names is not loaded";
    EXPECT_TRUE(mod.samples[1].hasData());
}

TEST(ModLoad, FifteenSamplesByName) {
    mod_writer::Song song = twoSampleSong(4, "");
    mod_writer::Pattern p;
    p.at(0, 0, 4) = {428, 1, 0, 0};
    p.at(1, 0, 4) = {428, 16, 0, 0};  // beyond the 15 samples
    song.patterns[0] = p;
    std::vector<uint8_t> file = mod_writer::writeMod(song);
    {
        ModuleMachine m;
        ASSERT_EQ(m.load(file, "old.mod"), player::LoadError::None);
        EXPECT_EQ(currentModule().instrumentCount, 15);
        EXPECT_EQ(currentModule().lastChannel, 3);
        auto rows = patternRowsOf(0);
        EXPECT_EQ(entryAt(rows, 0, 0).instrument, 0);
        EXPECT_EQ(entryAt(rows, 1, 0).instrument, kNoInstrument);
        EXPECT_EQ(testing_support::storedSample(currentModule().samples[0])[7], 21);
    }
    {
        ModuleMachine m;
        EXPECT_EQ(m.load(file, "MOD.NST"), player::LoadError::None);
    }
    {
        ModuleMachine m;
        EXPECT_EQ(m.load(file, "OLDTUNE"), load_error::kUnknownFormat);
    }
}

TEST(ModLoad, PatternCountFromAll128Orders) {
    ModuleMachine m;
    mod_writer::Song song = twoSampleSong();
    song.orders = {0, 1};
    song.laterOrders = {3, 5};
    song.patterns.resize(6);
    song.patterns[5].at(7, 1, 4) = {214, 1, 0xF, 0x03};
    ASSERT_EQ(m.load(mod_writer::writeMod(song), "LATER.MOD"), player::LoadError::None);
    const Module& mod = currentModule();
    EXPECT_EQ(mod.lastOrderIndex, 1);
    EXPECT_EQ(mod.patternCount, 6u);
    EXPECT_FALSE(mod.patterns[5].data.isNull()) << "named after the song length, still converted";
    EXPECT_TRUE(mod.patterns[2].data.isNull()) << "named nowhere";
    EXPECT_EQ(entryAt(patternRowsOf(5), 7, 1).note, 120);
    // The samples follow the sixth pattern.
    EXPECT_EQ(testing_support::storedSample(mod.samples[0])[100], int8_t(300));
    EXPECT_EQ(mod.orderPatterns[1], mod.patterns[1].data);
}

TEST(ModLoad, SongLengthAndShortFiles) {
    struct Case {
        const char* what;
        int songLength;
        int cutTo;  // bytes kept, -1 whole file
        player::PlayerError error;
    };
    const Case cases[] = {
        {"song length 0", 0, -1, load_error::kSongLength},
        {"song length 129", 129, -1, load_error::kSongLength},
        {"song length 128", 128, -1, {}},
        {"ends inside the patterns", 1, 1084 + 1000, load_error::kFileTooShort},
        {"ends at the samples: nothing to play", 1, 1084 + 1024, load_error::kFileTooShort},
        {"ends inside the first sample", 1, 1084 + 1024 + 100, {}},
        {"ends inside the header", 1, 1000, load_error::kFileTooShort},
    };
    for (const Case& c : cases) {
        ModuleMachine m;
        mod_writer::Song song = twoSampleSong();
        song.songLengthField = uint8_t(c.songLength);
        std::vector<uint8_t> file = mod_writer::writeMod(song);
        if (c.cutTo >= 0) file.resize(size_t(c.cutTo));
        uint32_t before = m.pc().heap.totalFree();
        EXPECT_EQ(m.load(file, "S.MOD"), c.error) << c.what;
        if (!c.error.ok()) {
            EXPECT_EQ(m.pc().heap.totalFree(), before) << c.what;
        }
    }
}

// A sample is cut where the file ends; the samples after it have no data. The load says so.
TEST(ModLoad, AFileEndingInsideItsSamplesKeepsWhatItHolds) {
    ModuleMachine m;
    std::vector<uint8_t> file = mod_writer::writeMod(twoSampleSong());
    file.resize(1084 + 1024 + 100);
    ASSERT_EQ(m.load(file, "CUT.MOD"), player::LoadError::None);
    const Module& mod = currentModule();
    std::vector<int8_t> a = testing_support::storedSample(mod.samples[0]);
    ASSERT_EQ(a.size(), 100u);
    EXPECT_EQ(a[99], int8_t(99 * 3));
    EXPECT_EQ(mod.samples[1].length, 0u);
    EXPECT_FALSE(mod.samples[1].hasData());
    EXPECT_EQ(loadWarning(), "the file ends inside sample 1; 2 samples are silent");
    EXPECT_EQ(testing_support::checkUsableModule(), "");
}

}  // namespace
