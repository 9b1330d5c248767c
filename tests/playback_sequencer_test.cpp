// Sequencer timing, rows, breaks, jumps, end modes, and songs that try to play for ever or
// divide by zero.
#include "playback_fixture.h"

#include <set>

namespace {

using namespace playback_testing;
using player::SourceFormat;

std::vector<int8_t> ramp(int n) {
    std::vector<int8_t> d(n);
    for (int i = 0; i < n; ++i) d[i] = int8_t(i);
    return d;
}

TEST(SequencerTiming, SubStepsPerTick) {
    SongFixture f;
    playback::setTempoTiming(44100, 125);
    EXPECT_EQ(playback::playerState().song.subStepsPerTick, 441u);
    playback::setTempoTiming(21739, 150);
    EXPECT_EQ(playback::playerState().song.subStepsPerTick, 181u);  // trunc(108695 / 600)
    playback::setTempoTiming(44100, 0);  // a file's tempo of 0 plays as 125
    EXPECT_EQ(playback::playerState().song.subStepsPerTick, 441u);
}

// A tick lasts rate x 2.5 / tempo frames cut to whole frames, as trackers count them; an
// odd frame is carried to the next tick, so no tempo drifts against other players.
TEST(SequencerTiming, TickFractionsAreCarried) {
    const struct {
        uint32_t rate;
        uint8_t tempo;
    } cases[] = {{44100, 122}, {44100, 128}, {44100, 140}, {48000, 125}, {21739, 33}};
    for (const auto& k : cases) {
        SCOPED_TRACE(int(k.tempo));
        SongFixture f;
        f.m.initialTempo = k.tempo;
        f.addPattern(0, {});
        f.setOrders({0});
        f.start(1000, 2);
        playback::setTempoTiming(k.rate, k.tempo);
        playback::SongState& s = f.song();
        s.subStepCount = 1;
        uint64_t subSteps = 0;
        const uint32_t ticks = 1000;
        std::set<uint32_t> lengths;
        for (uint32_t t = 0; t < ticks; ++t) {
            lengths.insert(s.subStepsPerTick);
            subSteps += s.subStepsPerTick;
            f.tick();
        }
        const uint64_t frames = uint64_t(k.rate) * 5 / (uint64_t(k.tempo) * 2) * ticks;
        EXPECT_LE(frames - 2 * subSteps, 1u);
        EXPECT_LE(lengths.size(), 2u);  // every tick is n or n + 1 sub-steps
    }
}

TEST(SequencerTiming, FirstRowOnTheSpeedthTick) {
    SongFixture f;
    f.addSample(0, ramp(100));
    f.addPattern(0, {{{0, kC4, 0}}, {{0, note(50), 0}}});
    f.setOrders({0});
    f.start();
    std::vector<int> rows;
    for (int t = 0; t < 13; ++t) {
        f.tick();
        rows.push_back(f.song().row);
    }
    EXPECT_EQ(rows, (std::vector<int>{0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 2, 2}));
    EXPECT_EQ(f.channel(0).lastNote, note(50));
    // Exactly subStepsPerTick sub-steps make one tick.
    EXPECT_EQ(f.song().subStepsPerTick, 10u);
}

TEST(SequencerTiming, SpeedOneAndPatternDelay) {
    SongFixture f;
    f.m.initialSpeed = 1;
    f.addPattern(0, {{}, {{0, 0xFF, 0xFF, -1, 0x0E, 0xE3}}, {}});
    f.setOrders({0});
    f.start();
    std::vector<int> rows;
    for (int t = 0; t < 6; ++t) {
        f.tick();
        rows.push_back(f.song().row);
    }
    // Row 1 holds a delay of 3: it is held for three rows more, four in all.
    EXPECT_EQ(rows, (std::vector<int>{1, 2, 2, 2, 2, 3}));
}

// At tempo 1 a tick lasts more than 65535 sub-steps once the rate passes 52428 Hz (65535 Hz:
// 81918 of them): the song still moves on a row a tick, by single sub-steps and by the blocks
// the mixer lets pass without a tick.
TEST(SequencerTiming, TempoOneAtTheHighestRateStillTicks) {
    SongFixture f;
    f.m.initialSpeed = 1;
    f.m.initialTempo = 1;
    f.addPattern(0, {{}, {}, {}, {}});
    f.setOrders({0});
    f.start(65535);
    playback::SongState& s = f.song();
    ASSERT_EQ(s.subStepsPerTick, 81918u);  // 65535 x 5 / 2 frames, cut to whole ones, / 2
    const int firstRow = s.row;
    for (uint32_t i = 0; i < 81918; ++i) playback::sequencerSubStep();
    EXPECT_EQ(s.row, firstRow + 1);
    EXPECT_EQ(s.subStepCount, 1u);

    // The sub-steps that only count take the count past 65535, and stop short of the tick.
    const uint32_t perTick = s.subStepsPerTick;
    const uint32_t counting = playback::subStepsBeforeTick(playback::playerState());
    EXPECT_EQ(counting, perTick - 1);
    playback::sequencerSubSteps(playback::playerState(), counting);
    EXPECT_EQ(s.subStepCount, perTick);
    EXPECT_GT(s.subStepCount, 65535u);
    EXPECT_EQ(s.row, firstRow + 1);
    playback::sequencerSubStep();
    EXPECT_EQ(s.row, firstRow + 2);
}

// The last row of a song is heard for all its ticks (and its pattern delay) before the song
// stops.
TEST(SequencerTiming, LastRowPlaysItsWholeLength) {
    const struct {
        const char* name;
        std::vector<Row> lastRow;
        int wantTicks;  // ticks from the last row's own to the one that stops the song
    } cases[] = {
        {"plain", {{}}, 3},
        {"with a pattern delay of 2", {{{0, 0xFF, 0xFF, -1, 0x0E, 0xE2}}}, 9},
        {"with a break", {{{0, 0xFF, 0xFF, -1, 0x0D, 0x00}}}, 3},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        SongFixture f;
        f.m.initialSpeed = 3;
        f.addPattern(0, {});
        std::vector<Row> rows(64);
        rows[63] = k.lastRow[0];
        f.addPattern(1, rows);
        f.setOrders({0, 1});
        f.start();
        f.ticks(3 + 64 * 3 + 63 * 3);  // to the last row's own tick
        ASSERT_EQ(f.song().order, 1);
        int ticks = 0;
        while (!f.song().stopped && ticks < 100) {
            f.tick();
            ++ticks;
        }
        EXPECT_EQ(ticks, k.wantTicks);
    }
}

struct PositionCase {
    const char* name;
    std::vector<Row> firstPattern;
    uint8_t endMode;
    int wantOrder, wantRow;
    bool wantEnd = false;  // the song ends after the row
};

TEST(SequencerPosition, BreaksAndJumps) {
    const PositionCase cases[] = {
        {"jump then break", {{{0, 0xFF, 0xFF, -1, 0x0B, 2}, {1, 0xFF, 0xFF, -1, 0x0D, 0x05}}}, 1, 2, 5},
        {"break then jump", {{{0, 0xFF, 0xFF, -1, 0x0D, 0x05}, {1, 0xFF, 0xFF, -1, 0x0B, 2}}}, 1, 2, 0},
        {"break to row 12", {{{2, 0xFF, 0xFF, -1, 0x0D, 0x12}}}, 1, 1, 12},
        // A target past the last row: the row check fails and the order advances once more.
        {"break past the last row", {{{0, 0xFF, 0xFF, -1, 0x0D, 0x99}}}, 1, 2, 0},
        {"jump past the last order", {{{0, 0xFF, 0xFF, -1, 0x0B, 0x7F}}}, 0, 0, 0},
        // Played once, a jump back or out of the order list ends the song with its row.
        {"backward jump in end mode 1", {{}, {{0, 0xFF, 0xFF, -1, 0x0B, 0}}}, 1, 0, 1, true},
        {"jump past the last order in end mode 1", {{{0, 0xFF, 0xFF, -1, 0x0B, 0x7F}}}, 1, 0, 0, true},
        {"jump to the last order in end mode 1", {{{0, 0xFF, 0xFF, -1, 0x0B, 2}}}, 1, 2, 0},
    };
    for (const PositionCase& k : cases) {
        SCOPED_TRACE(k.name);
        SongFixture f;
        f.m.initialSpeed = 1;
        f.addPattern(0, k.firstPattern);
        f.addPattern(1, {});
        f.addPattern(2, {});
        f.setOrders({0, 1, 2});
        f.start(1000, k.endMode);
        int rowsToPlay = k.firstPattern.size() == 2 ? 2 : 1;
        f.ticks(rowsToPlay);
        EXPECT_EQ(f.song().order, k.wantOrder);
        EXPECT_EQ(f.song().row, k.wantRow);
        EXPECT_FALSE(f.song().stopped);
        f.tick();
        EXPECT_EQ(bool(f.song().stopped), k.wantEnd);
    }
}

// A loop point set in the row of a break is the row that holds it, not the break's target,
// and the channel keeps it into the next pattern: the loop there goes back to that row.
TEST(SequencerPosition, LoopPointInTheRowOfABreak) {
    SongFixture f;
    f.m.initialSpeed = 1;
    f.addPattern(0, {{}, {{0, 0xFF, 0xFF, -1, 0x0D, 0x02}, {1, 0xFF, 0xFF, -1, 0x0E, 0x60}}});
    f.addPattern(1, {{}, {}, {}, {{1, 0xFF, 0xFF, -1, 0x0E, 0x61}}});
    f.addPattern(2, {});
    f.setOrders({0, 1, 2});
    f.start();
    std::vector<std::pair<int, int>> at;
    for (int t = 0; t < 7; ++t) {
        f.tick();
        at.push_back({f.song().order, f.song().row});
    }
    EXPECT_EQ(at, (std::vector<std::pair<int, int>>{{0, 1}, {1, 2}, {1, 3}, {1, 1}, {1, 2}, {1, 3}, {1, 4}}));
}

// A second start keeps the channels' effect memory: the first row's recalled slide uses
// the parameter the song last left.
TEST(SequencerPosition, SecondStartRecallsTheLastParameter) {
    SongFixture f(SourceFormat::Xm);
    f.m.initialSpeed = 2;
    f.addSample(0, ramp(100), 40);
    f.m.instruments[0].firstSample = 0;
    f.addPattern(0, {{{0, kC4, 0, -1, 0x0A, 0x00}}, {{0, 0xFF, 0xFF, -1, 0x0A, 0x03}}});
    f.setOrders({0});
    f.start();
    f.ticks(3);
    EXPECT_EQ(f.channel(0).volume, 40);  // nothing to recall yet
    f.ticks(2);
    EXPECT_EQ(f.channel(0).volume, 37);
    playback::resetPlayback();
    f.ticks(3);
    EXPECT_EQ(f.channel(0).volume, 37);  // slide by 3, recalled
}

TEST(SequencerPosition, SkipMarkersAndEndModes) {
    for (uint8_t endMode : {0, 1, 2}) {
        SongFixture f;
        f.m.initialSpeed = 1;
        f.addSample(0, ramp(64), 64, 8363, 0, 64);
        f.addPattern(0, {{{0, kC4, 0}}});
        f.addPattern(1, {{{0, 0xFF, 0xFF, -1, 0x0D, 0}}});
        f.setOrders({0, 0xFE, 1});
        f.start(1000, endMode);
        f.ticks(64);  // order 0 to its end, the marker skipped
        EXPECT_EQ(f.song().order, 2);
        f.ticks(1);  // the break in the last order: the end in end mode 1, to order 0 otherwise
        EXPECT_EQ(f.song().row, 0);
        EXPECT_EQ(f.song().order, endMode == 1 ? 2 : 0);
        f.ticks(1);
        EXPECT_EQ(bool(f.song().stopped), endMode == 1);
        f.ticks(200);
        if (endMode == 2) {
            EXPECT_FALSE(f.song().stopped);
        } else if (endMode == 0) {
            EXPECT_FALSE(f.song().stopped);  // the break continues at order 0
        } else {
            EXPECT_TRUE(f.song().stopped);
            EXPECT_EQ(f.channel(0).mixVolume, 0);
            EXPECT_EQ(f.channel(0).leftVolume, 0);
        }
    }
}

// Songs that try to play for ever or to divide by zero: they end, or play on with the song
// position inside its patterns.
TEST(SequencerRobustness, EndlessAndDegenerateSongs) {
    struct Case {
        const char* name;
        std::vector<Row> pattern;
        uint8_t speed, tempo;
        uint8_t endMode;
        bool ends;
    };
    const Case cases[] = {
        {"speed 0", {{{0, kC4, 0}}}, 0, 125, 1, true},
        {"tempo 0", {{{0, kC4, 0}}}, 6, 0, 1, true},
        {"loop without end", {{{0, 0xFF, 0xFF, -1, 0x0E, 0x61}}}, 1, 125, 1, true},
        // Each channel's loop: they go back together until both are done, twelve times.
        {"nested loops on one row",
         {{}, {{0, 0xFF, 0xFF, -1, 0x0E, 0x62}, {1, 0xFF, 0xFF, -1, 0x0E, 0x63}}}, 1, 125, 1, true},
        {"jump to its own order", {{{0, 0xFF, 0xFF, -1, 0x0B, 0}}}, 1, 125, 0, false},
        {"jump to its own order, end mode 1", {{{0, 0xFF, 0xFF, -1, 0x0B, 0}}}, 1, 125, 1, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SongFixture f(SourceFormat::Xm);
        f.m.initialSpeed = k.speed;
        f.m.initialTempo = k.tempo;
        f.addSample(0, ramp(64), 64, 8363, 0, 64);
        f.addPattern(0, k.pattern);
        f.setOrders({0});
        f.start(1000, k.endMode);
        for (int t = 0; t < 5000 && !f.song().stopped; ++t) f.tick();
        EXPECT_EQ(bool(f.song().stopped), k.ends);
        EXPECT_LE(f.song().row, 63);
        EXPECT_LE(f.song().cursor.offset, f.song().cursor.size);
    }
}

TEST(SequencerRobustness, BreakBeyondTheNextPatternsRows) {
    SongFixture f(SourceFormat::Xm);
    f.m.initialSpeed = 1;
    f.addPattern(0, {{{0, 0xFF, 0xFF, -1, 0x0D, 0x40}}}, 64);
    f.addPattern(1, {{{0, 0xFF, 0xFF, -1, 0x0C, 0x20}}}, 16);  // 16 rows: row 40 is past its end
    f.addPattern(2, {}, 64);
    f.setOrders({0, 1, 2});
    f.start();
    f.tick();
    EXPECT_EQ(f.song().order, 1);
    EXPECT_EQ(f.song().row, 40);
    EXPECT_TRUE(f.song().cursor.atEnd());
    f.tick();  // an empty row, then the short pattern is over
    EXPECT_EQ(f.song().order, 2);
    EXPECT_EQ(f.song().row, 0);
}

}  // namespace
