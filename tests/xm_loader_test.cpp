#include "format_files.h"
#include "module_checks.h"
#include "module_files.h"
#include "player/loading/load_context.h"
#include "player/loading/module.h"

#include <gtest/gtest.h>

namespace {

using namespace player;
using testing_support::ModuleMachine;
using xm_writer::Song;

player::PlayerError loadSong(ModuleMachine& m, const Song& s) { return m.load(xm_writer::writeXm(s)); }

TEST(XmLoader, SmallSongAsWritten) {
    ModuleMachine m;
    ASSERT_EQ(loadSong(m, testing_support::smallSong()), player::LoadError::None);
    EXPECT_EQ(testing_support::checkUsableModule(), "");
    const Module& mod = currentModule();
    EXPECT_EQ(mod.sourceFormat, SourceFormat::Xm);
    EXPECT_TRUE(mod.linearFrequencies);
    EXPECT_EQ(mod.linearFrequencyTable[0], 535232u);
    EXPECT_EQ(mod.lastChannel, 3);
    EXPECT_EQ(mod.lastOrderIndex, 2);
    EXPECT_EQ(mod.initialSpeed, 6);
    EXPECT_EQ(mod.initialTempo, 125);
    EXPECT_EQ(mod.tickRate, 50);
    EXPECT_EQ(mod.globalVolume, 64);
    EXPECT_EQ(mod.orderLastRow[0], 63);
    EXPECT_EQ(mod.orderLastRow[1], 31);
    EXPECT_EQ(mod.instrumentCount, 2);
    EXPECT_EQ(mod.sampleCount, 2);
    const Instrument& a = mod.instruments[0];
    EXPECT_EQ(a.firstSample, 0);
    EXPECT_TRUE(a.sampleMap.isNull());
    EXPECT_EQ(a.volumeEnvelope.type, 3);
    EXPECT_EQ(a.volumeEnvelope.pointCount, 3);
    EXPECT_EQ(a.volumeEnvelope.sustainPoint, 1);
    EXPECT_EQ(envelopePoint(a.volumeEnvelope, 1).x, 10);
    EXPECT_EQ(envelopePoint(a.volumeEnvelope, 1).y, 32);
    EXPECT_TRUE(a.panningEnvelope.points.isNull());
    EXPECT_EQ(a.fadeout, 512);
    EXPECT_EQ(mod.instruments[1].firstSample, 2);
    const Sample& s0 = mod.samples[0];
    EXPECT_EQ(s0.length, 1000u);
    EXPECT_EQ(s0.loopStart, 200u);
    EXPECT_EQ(s0.loopLength, 600u);
    EXPECT_EQ(s0.volume, 48);
    EXPECT_EQ(s0.c4Speed, 8363);
    EXPECT_EQ(mod.samples[1].fileBits, 16);
}

// Header fields: the value written and the error it gives.
struct HeaderCase {
    const char* what;
    void (*change)(Song&);
    player::PlayerError error;
};

const HeaderCase kHeaderCases[] = {
    {"version 1.03", [](Song& s) { s.version = 0x0103; }, load_error::kXmVersion},
    {"version 1.04", [](Song& s) { s.version = 0x0104; }, {}},
    {"version 2.04 (high byte ignored)", [](Song& s) { s.version = 0x0204; }, {}},
    {"song length 0", [](Song& s) { s.songLengthField = 0; }, load_error::kSongLength},
    {"song length 256 (low byte 0)", [](Song& s) { s.songLengthField = 256; }, load_error::kSongLength},
    {"no channels", [](Song& s) { s.channelsField = 0; }, load_error::kChannelCount},
    {"33 channels", [](Song& s) { s.channelsField = 33; }, load_error::kChannelCount},
    {"32 channels", [](Song& s) { s.channelsField = 32; }, {}},
    {"129 instruments", [](Song& s) { s.instrumentCountField = 129; }, load_error::kTooManyInstruments},
    {"no instruments", [](Song& s) { s.instrumentCountField = 0; }, {}},
    {"no patterns", [](Song& s) { s.patterns.clear(); }, {}},
    {"compact header of the song's 3 orders", [](Song& s) { s.headerSizeField = 23; }, {}},
    {"header of 300 bytes", [](Song& s) { s.headerSizeField = 300; }, {}},
    {"header size 20: no orders", [](Song& s) { s.headerSizeField = 20; }, load_error::kSongLength},
    {"header size 19", [](Song& s) { s.headerSizeField = 19; }, load_error::kXmHeaderSize},
    {"header size 100000, past the file's end", [](Song& s) { s.headerSizeField = 100000; }, load_error::kFileTooShort},
    {"header size 0x7fffffff", [](Song& s) { s.headerSizeField = 0x7fffffff; }, load_error::kFileTooShort},
};

TEST(XmLoader, HeaderFields) {
    for (const HeaderCase& c : kHeaderCases) {
        ModuleMachine m;
        Song s = testing_support::smallSong();
        c.change(s);
        EXPECT_EQ(loadSong(m, s), c.error) << c.what;
        if (c.error.ok()) {
            EXPECT_EQ(testing_support::checkUsableModule(), "") << c.what;
        }
    }
}

// The pattern headers start where the header says it ends: a compact header (OpenMPT writes
// the song's orders only) or a longer one loads the same song as FastTracker 2's 276 bytes.
// The song has no more orders than its header holds.
TEST(XmLoader, HeaderSizeSaysWhereThePatternsStart) {
    struct Case {
        uint32_t headerSize;
        int lastOrderIndex;
    };
    for (Case c : {Case{276, 2}, Case{23, 2}, Case{300, 2}, Case{22, 1}, Case{21, 0}}) {
        ModuleMachine m;
        Song s = testing_support::smallSong();
        s.headerSizeField = c.headerSize;
        ASSERT_EQ(loadSong(m, s), player::LoadError::None) << c.headerSize;
        const Module& mod = currentModule();
        EXPECT_EQ(mod.lastOrderIndex, c.lastOrderIndex) << c.headerSize;
        for (int i = c.lastOrderIndex + 1; i < kMaxOrders; ++i) ASSERT_EQ(mod.orderList[size_t(i)], 0) << c.headerSize;
        auto rows = testing_support::patternRowsOf(0);
        ASSERT_EQ(rows.size(), 64u) << c.headerSize;
        EXPECT_EQ(testing_support::entryAt(rows, 0, 1).note, 120) << c.headerSize;
        EXPECT_EQ(testing_support::entryAt(rows, 63, 3).effect, effect::kPatternBreak) << c.headerSize;
        ASSERT_EQ(mod.sampleCount, 2) << c.headerSize;
        EXPECT_EQ(testing_support::storedSample(mod.samples[0])[10], 30) << c.headerSize;
        EXPECT_EQ(testing_support::checkUsableModule(), "") << c.headerSize;
    }
}

TEST(XmLoader, OneChannelSongPlaysWithTwo) {
    ModuleMachine m;
    Song s = testing_support::smallSong();
    s.channels = 1;
    s.patterns[0].cells.clear();
    s.patterns[0].at(0, 0, 1) = {49, 1, 0, 0, 0};
    ASSERT_EQ(loadSong(m, s), player::LoadError::None);
    EXPECT_EQ(currentModule().lastChannel, 1);
}

TEST(XmLoader, PatternsAndInstrumentsAbsentWhenCountsAreZero) {
    ModuleMachine m;
    Song s = testing_support::smallSong();
    s.patternCountField = 0;
    s.instrumentCountField = 0;
    ASSERT_EQ(loadSong(m, s), player::LoadError::None);
    const Module& mod = currentModule();
    EXPECT_EQ(mod.sampleCount, 0);
    EXPECT_EQ(mod.orderLastRow[0], 63);  // names a pattern the file lacks: 64 empty rows
    EXPECT_EQ(mod.patterns[0].size, 64);
    EXPECT_EQ(testing_support::checkUsableModule(), "");
}

// The finetune stays the sample's own in both frequency modes (it tunes the note's period);
// every sample plays C-4 at 8363 Hz.
TEST(XmLoader, FinetuneIsKeptAndC4SpeedIs8363InBothModes) {
    struct Case {
        int8_t finetune;
        bool linear;
    };
    for (Case c : {Case{-16, false}, Case{-16, true}, Case{0, false}, Case{127, false}, Case{-128, false}}) {
        ModuleMachine m;
        Song s = testing_support::smallSong();
        s.linearFrequencies = c.linear;
        s.instruments[0].samples[0].finetune = c.finetune;
        ASSERT_EQ(loadSong(m, s), player::LoadError::None);
        EXPECT_EQ(currentModule().samples[0].c4Speed, 8363) << int(c.finetune);
        EXPECT_EQ(currentModule().samples[0].finetune, c.finetune);
        EXPECT_EQ(currentModule().noteValues[48], c.linear ? 48 * 64 : player::kPeriodPitchBase - 1712);
    }
}

// A loop of 500 points from point 200 of 1000; ping-pong loops (type 2, and type 3 with
// them) are unrolled to 2 x 500 points and cut the data there.
TEST(XmLoader, LoopTypes) {
    struct Case {
        uint8_t type;
        uint32_t loopLength;
        uint32_t kept, stored;
        bool pingPong;
    };
    for (Case c : {Case{0, 500, 0, 1000, false}, Case{1, 500, 500, 700, false}, Case{2, 500, 1000, 1200, true},
                   Case{3, 500, 1000, 1200, true}}) {
        ModuleMachine m;
        Song s = testing_support::smallSong();
        s.instruments[0].samples[0].loopType = c.type;
        s.instruments[0].samples[0].loopLength = c.loopLength;
        ASSERT_EQ(loadSong(m, s), player::LoadError::None);
        const Sample& got = currentModule().samples[0];
        EXPECT_EQ(got.loopLength, c.kept) << int(c.type);
        EXPECT_EQ(got.loops, c.kept ? 1 : 0) << int(c.type);
        EXPECT_EQ(got.storedLength, c.stored) << int(c.type);
        EXPECT_EQ(got.pingPong, c.pingPong) << int(c.type);
        EXPECT_EQ(testing_support::checkUsableModule(), "") << int(c.type);
    }
}

xm_writer::Instrument twoSamples(uint8_t mapSecond) {
    xm_writer::Instrument ins;
    for (int i = 0; i < 2; ++i) {
        xm_writer::Sample smp;
        smp.points = testing_support::ramp(100 + 50 * size_t(i));
        ins.samples.push_back(smp);
    }
    for (size_t n = 48; n < 96; ++n) ins.sampleMap[n] = mapSecond;
    return ins;
}

TEST(XmLoader, SampleMapKeepsOnlyReachableSamples) {
    ModuleMachine m;
    Song s = testing_support::smallSong();
    s.instruments[0] = twoSamples(0);  // the map names only sample 0
    s.instruments[1] = twoSamples(1);
    s.instruments[1].sampleMap[10] = 7;  // beyond the count: plays sample 0
    ASSERT_EQ(loadSong(m, s), player::LoadError::None);
    const Module& mod = currentModule();
    ASSERT_EQ(mod.sampleCount, 3);
    EXPECT_TRUE(mod.instruments[0].sampleMap.isNull());
    EXPECT_EQ(mod.samples[0].length, 100u);
    EXPECT_EQ(mod.instruments[1].firstSample, 2);
    EXPECT_EQ(sampleForNote(mod.instruments[1], 10), 2);
    EXPECT_EQ(sampleForNote(mod.instruments[1], 47), 2);
    EXPECT_EQ(sampleForNote(mod.instruments[1], 48), 4);
    EXPECT_EQ(mod.samples[1].length, 100u);  // instrument 2's two samples
    EXPECT_EQ(mod.samples[2].length, 150u);
    EXPECT_TRUE(mod.samples[2].hasData());
}

TEST(XmLoader, InstrumentsWithoutSampleDataPlayNothing) {
    ModuleMachine m;
    Song s = testing_support::smallSong();
    s.instruments[0].samples.clear();             // no samples at all
    s.instruments[1].samples[0].points.clear();   // one sample of 0 bytes
    ASSERT_EQ(loadSong(m, s), player::LoadError::None);
    const Module& mod = currentModule();
    EXPECT_EQ(mod.instruments[0].firstSample, kNoSample);
    EXPECT_EQ(mod.instruments[1].firstSample, kNoSample);
    EXPECT_EQ(mod.sampleCount, 0);
    EXPECT_EQ(testing_support::checkUsableModule(), "");
}

TEST(XmLoader, MoreThan128SamplesFail) {
    struct Case {
        int instruments;
        int samplesEach;
        player::PlayerError error;
    };
    // 128 kept samples and then any further instrument, or a 129th sample, fail.
    for (Case c : {Case{64, 2, {}}, Case{65, 2, load_error::kTooManyXmSamples}, Case{1, 129, load_error::kTooManyXmSamples},
                   Case{1, 128, {}}}) {
        ModuleMachine m;
        Song s = testing_support::smallSong();
        s.instruments.clear();
        for (int i = 0; i < c.instruments; ++i) {
            xm_writer::Instrument ins;
            for (int k = 0; k < c.samplesEach; ++k) {
                xm_writer::Sample smp;
                smp.points = testing_support::ramp(16);
                ins.samples.push_back(smp);
                ins.sampleMap[size_t(k % 96)] = uint8_t(k);
            }
            if (c.samplesEach > 96) ins.sampleMap[95] = uint8_t(c.samplesEach - 1);
            s.instruments.push_back(ins);
        }
        EXPECT_EQ(loadSong(m, s), c.error) << c.instruments << "x" << c.samplesEach;
    }
}

TEST(XmLoader, EnvelopePointCountsAreClippedToTheBlock) {
    ModuleMachine m;
    Song s = testing_support::smallSong();
    s.instruments[0].volumeEnvelope.pointCountField = 13;
    s.instruments[0].panningEnvelope.type = 1;
    s.instruments[0].panningEnvelope.points = {{0, 32}, {0, 10}, {5, 40}};  // equal x, then falling values
    s.instruments[0].panningEnvelope.pointCountField = 255;
    ASSERT_EQ(loadSong(m, s), player::LoadError::None);
    EXPECT_EQ(currentModule().instruments[0].volumeEnvelope.pointCount, 12);
    EXPECT_EQ(currentModule().instruments[0].panningEnvelope.pointCount, 12);
    EXPECT_EQ(envelopePoint(currentModule().instruments[0].panningEnvelope, 12).x, 0);  // outside: nothing
}

TEST(XmLoader, OddHeaderSizesAreClipped) {
    struct Case {
        const char* what;
        uint32_t instrumentHeader;
        uint32_t sampleHeader;
        player::PlayerError error;
    };
    // Headers too short for their fields leave the sample data to be read as the next
    // instrument, whose header then reaches past the end of the file: with no sample data
    // anywhere, that is a file cut short.
    for (Case c : {Case{"sample headers of 60 bytes", 263, 60, {}}, Case{"sample headers of 30 bytes", 263, 30, {}},
                   Case{"sample headers of 0 bytes", 263, 0, load_error::kFileTooShort},
                   Case{"instrument header of 2000 bytes", 2000, 40, {}}, Case{"instrument header of 100 bytes", 100, 40, {}},
                   Case{"instrument header of 3 bytes", 3, 40, load_error::kFileTooShort}}) {
        ModuleMachine m;
        Song s = testing_support::smallSong();
        for (auto& ins : s.instruments) {
            ins.headerSizeField = c.instrumentHeader;
            ins.sampleHeaderSize = c.sampleHeader;
        }
        player::PlayerError error = loadSong(m, s);
        EXPECT_EQ(error, c.error) << c.what;
        if (error.ok()) {
            EXPECT_EQ(testing_support::checkUsableModule(), "") << c.what;
        }
        if (c.sampleHeader >= 40 && c.instrumentHeader >= 243) {
            EXPECT_EQ(currentModule().samples[0].length, 1000u) << c.what;
            EXPECT_EQ(currentModule().samples[1].length, 4000u) << c.what;
        }
    }
}

TEST(XmLoader, MoreThan256PatternsAreWalkedToFindTheInstruments) {
    ModuleMachine m;
    Song s = testing_support::smallSong();
    s.orders = {0, 1};
    while (s.patterns.size() < 300) s.patterns.push_back(s.patterns[0]);
    ASSERT_EQ(loadSong(m, s), player::LoadError::None);
    EXPECT_EQ(currentModule().sampleCount, 2);
    EXPECT_EQ(currentModule().samples[1].length, 4000u);
}

TEST(XmLoader, InstrumentsPastTheEndOfATruncatedFileKeepNoSamples) {
    ModuleMachine m;
    Song s = testing_support::smallSong();
    s.instruments.resize(1);  // the file ends after the first instrument's data
    s.instrumentCountField = 2;
    ASSERT_EQ(m.load(xm_writer::writeXm(s)), player::LoadError::None);
    EXPECT_EQ(currentModule().sampleCount, 1);
    EXPECT_EQ(currentModule().instruments[1].firstSample, kNoSample);
    EXPECT_EQ(testing_support::checkUsableModule(), "");
}

TEST(XmLoader, UnnamedPatternsAreNotConverted) {
    ModuleMachine m;
    Song s = testing_support::smallSong();
    s.orders = {1};
    ASSERT_EQ(loadSong(m, s), player::LoadError::None);
    EXPECT_EQ(currentModule().patternCount, 2u);
    EXPECT_TRUE(currentModule().patterns[0].data.isNull());  // below the count, but not used
    EXPECT_FALSE(currentModule().patterns[1].data.isNull());
    s.orders = {0};
    ASSERT_EQ(loadSong(m, s), player::LoadError::None);
    EXPECT_TRUE(currentModule().patterns[1].data.isNull());
}

}  // namespace
