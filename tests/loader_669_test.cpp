#include "format_files.h"
#include "player/loading/format_loaders.h"
#include "player/loading/load_context.h"

#include <gtest/gtest.h>

namespace {

using namespace player;
using testing_support::entryAt;
using testing_support::ModuleMachine;
using testing_support::patternRowsOf;

writer_669::Sample rampSample(size_t n, int step = 1) {
    writer_669::Sample s;
    s.points = testing_support::signedRamp(n, step);
    return s;
}

writer_669::Song smallSong() {
    writer_669::Song s;
    s.orders = {0, 1};
    writer_669::Pattern a;
    a.tempo = 5;
    a.at(0, 0) = {24, 0, 15, writer_669::kNoCommand, 0};
    writer_669::Pattern b;
    b.tempo = 3;
    b.breakRow = 31;
    s.patterns = {a, b};
    s.samples = {rampSample(700, 2), rampSample(200)};
    return s;
}

TEST(Load669, HeaderAndSamples) {
    ModuleMachine m;
    writer_669::Song song = smallSong();
    song.samples[0].loopStart = 100;
    song.samples[0].loopEnd = 400;
    song.samples[1].loopStart = 0;
    song.samples[1].loopEnd = 0xFFFFF;
    ASSERT_EQ(m.load(writer_669::write669(song), "SONG.669"), player::LoadError::None);
    const Module& mod = currentModule();
    EXPECT_EQ(mod.sourceFormat, SourceFormat::Format669);
    EXPECT_EQ(mod.lastChannel, 7);
    EXPECT_EQ(mod.initialSpeed, 5) << "the tempo of the first order's pattern";
    EXPECT_EQ(mod.initialTempo, 78);
    EXPECT_EQ(mod.tickRate, 31);
    EXPECT_EQ(mod.globalVolume, 64);
    EXPECT_EQ(mod.lastOrderIndex, 1);
    const int32_t panning[] = {-32, 32, 32, -32, -32, 32, 32, -32};
    for (int c = 0; c < 8; ++c) EXPECT_EQ(mod.channelPanning[size_t(c)], panning[c]) << c;
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(mod.samples[size_t(i)].volume, 64);
        EXPECT_EQ(mod.samples[size_t(i)].c4Speed, 8740);
    }
    EXPECT_EQ(mod.samples[0].loops, 1);
    EXPECT_EQ(mod.samples[0].loopLength, 300u);
    EXPECT_EQ(mod.samples[0].storedLength, 400u);
    EXPECT_EQ(mod.samples[1].loopLength, 0u) << "loop end 0xFFFFF: no loop";
    EXPECT_EQ(testing_support::storedSample(mod.samples[0])[10], 20) << "unsigned in the file, signed in memory";
}

TEST(Load669, SpeedsAndBreakRowsPerOrderPosition) {
    ModuleMachine m;
    writer_669::Song song = smallSong();
    song.patterns.resize(3);
    song.patterns[2].tempo = 8;
    song.patterns[2].breakRow = 31;
    song.orders = {0, 1, 0, 1, 2, 0, 1, 2};
    ASSERT_EQ(m.load(writer_669::write669(song), "B.669"), player::LoadError::None);
    const Module& mod = currentModule();
    const uint8_t speeds[] = {5, 3, 5, 3, 8, 5, 3, 8};
    const uint8_t breaks[] = {63, 31, 63, 31, 31, 63, 31, 31};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(mod.orderSpeed[size_t(i)], speeds[i]) << i;
        EXPECT_EQ(mod.orderLastRow[size_t(i)], breaks[i]) << i;
    }
}

TEST(Load669, OrderListsAndShortFiles) {
    struct Case {
        const char* what;
        std::vector<uint8_t> orders;
        size_t cut;  // bytes removed from the end
        player::PlayerError error;
        int lastOrderIndex;
    };
    const size_t sampleBytes = 900;
    const Case cases[] = {
        {"ends at once", {0xFF}, 0, load_error::kSongLength, 0},
        {"a pattern the tables cannot describe ends the list", {0, 1, 0x80, 0}, 0, {}, 1},
        {"128 orders", std::vector<uint8_t>(128, 1), 0, {}, 127},
        {"ends inside the samples", {0, 1}, 300, {}, 1},
        {"ends inside the patterns", {0, 1}, sampleBytes + 1, load_error::kFileTooShort, 0},
    };
    for (const Case& c : cases) {
        ModuleMachine m;
        writer_669::Song song = smallSong();
        song.orders = c.orders;
        std::vector<uint8_t> file = writer_669::write669(song);
        file.resize(file.size() - c.cut);
        uint32_t before = m.pc().heap.totalFree();
        // The name keeps the MOD loader out of it.
        ASSERT_EQ(m.load(file, "O.669"), c.error.ok() ? load_error::kNone : load_error::kUnknownFormat) << c.what;
        if (!c.error.ok()) {
            EXPECT_EQ(m.pc().heap.totalFree(), before) << c.what;
            continue;
        }
        EXPECT_EQ(currentModule().lastOrderIndex, c.lastOrderIndex) << c.what;
    }
}

TEST(Load669, LoaderErrorsBeforeTheNameTest) {
    struct Case {
        const char* what;
        player::PlayerError error;
        void (*change)(writer_669::Song&, std::vector<uint8_t>&);
    };
    const Case cases[] = {
        {"0xFF at position 0", load_error::kSongLength,
         [](writer_669::Song& s, std::vector<uint8_t>& f) { s.orders = {0xFF}, f = writer_669::write669(s); }},
        {"129 samples", load_error::kTooManyInstruments,
         [](writer_669::Song& s, std::vector<uint8_t>& f) { s.samples.resize(129), f = writer_669::write669(s); }},
        {"patterns missing", load_error::kFileTooShort,
         [](writer_669::Song& s, std::vector<uint8_t>& f) { f = writer_669::write669(s), f.resize(1000); }},
    };
    for (const Case& c : cases) {
        ModuleMachine m;
        writer_669::Song song = smallSong();
        std::vector<uint8_t> file;
        c.change(song, file);
        m.put("X.669", file);
        // The loader alone: detection would go on to the name test after it.
        LoadContext& context = loadContext();
        context = LoadContext{};
        context.fileName = "X.669";
        ASSERT_TRUE(context.sampleFileOffset.allocate() && context.patternSourceSize.allocate());
        load669();
        EXPECT_EQ(playerError(), c.error) << c.what;
        context = LoadContext{};
    }
}

TEST(Load669, Cells) {
    struct Case {
        const char* what;
        writer_669::Cell cell;
        bool pair;
        uint8_t note, instrument;
        bool hasVolume;
        uint8_t volume;
        bool hasEffect;
        uint8_t effect, parameter;
    };
    const Case cases[] = {
        {"note 0, sample 0, loudest", {0, 0, 15, writer_669::kNoCommand, 0}, true, 46, 0, true, 64, false, 0, 0},
        {"note 63, volume 8", {63, 1, 8, writer_669::kNoCommand, 0}, true, 172, 2, true, 34, false, 0, 0},
        {"volume 0", {25, 0, 0, writer_669::kNoCommand, 0}, true, 96, 0, true, 0, false, 0, 0},
        {"sample 2 has no data", {25, 2, 15, writer_669::kNoCommand, 0}, true, 96, kNoInstrument, true, 64, false, 0, 0},
        {"sample beyond the count", {25, 40, 15, writer_669::kNoCommand, 0}, true, 96, kNoInstrument, true, 64, false, 0, 0},
        {"volume alone", {-1, 0, 5, writer_669::kNoCommand, 0}, false, kNoNote, kNoInstrument, true, 21, false, 0, 0},
        {"portamento up", {-1, 0, -1, 0, 4}, false, kNoNote, kNoInstrument, false, 0, true, 0x01, 4},
        {"portamento down", {-1, 0, -1, 1, 5}, false, kNoNote, kNoInstrument, false, 0, true, 0x02, 5},
        {"tone portamento", {-1, 0, -1, 2, 6}, false, kNoNote, kNoInstrument, false, 0, true, 0x03, 6},
        {"command 3 up", {-1, 0, -1, 3, 3}, false, kNoNote, kNoInstrument, false, 0, true, 0x0E, 0x13},
        {"command 3 with 7", {-1, 0, -1, 3, 7}, false, kNoNote, kNoInstrument, false, 0, true, 0x0E, 0x17},
        {"command 3 with 9", {-1, 0, -1, 3, 9}, false, kNoNote, kNoInstrument, false, 0, true, 0x0E, 0x27},
        {"command 3 with 15", {-1, 0, -1, 3, 15}, false, kNoNote, kNoInstrument, false, 0, true, 0x0E, 0x21},
        {"vibrato", {-1, 0, -1, 4, 2}, false, kNoNote, kNoInstrument, false, 0, true, 0x04, 2},
        {"speed", {-1, 0, -1, 5, 3}, false, kNoNote, kNoInstrument, false, 0, true, 0x0F, 3},
        {"command 6 is dropped", {-1, 0, -1, 6, 3}, false, kNoNote, kNoInstrument, false, 0, false, 0, 0},
    };
    ModuleMachine m;
    writer_669::Song song = smallSong();
    song.samples.resize(3);
    writer_669::Pattern p;
    for (size_t i = 0; i < std::size(cases); ++i) p.at(int(i), 5) = cases[i].cell;
    song.patterns[0] = p;
    ASSERT_EQ(m.load(writer_669::write669(song), "C.669"), player::LoadError::None);
    auto rows = patternRowsOf(0);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        testing_support::Entry e = entryAt(rows, int(i), 5);
        EXPECT_EQ(e.channel, c.pair || c.hasVolume || c.hasEffect ? 5 : -1) << c.what;
        EXPECT_EQ(e.pair, c.pair) << c.what;
        EXPECT_EQ(e.note, c.note) << c.what;
        EXPECT_EQ(e.instrument, c.instrument) << c.what;
        EXPECT_EQ(e.hasVolume, c.hasVolume) << c.what;
        EXPECT_EQ(e.volume, c.volume) << c.what;
        EXPECT_EQ(e.hasEffect, c.hasEffect) << c.what;
        EXPECT_EQ(e.effect, c.effect) << c.what;
        EXPECT_EQ(e.parameter, c.parameter) << c.what;
    }
    EXPECT_TRUE(currentModule().instrumentUsed[2]);
    EXPECT_FALSE(currentModule().samples[2].hasData());
}

}  // namespace
