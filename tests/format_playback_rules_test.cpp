// Playback rules that belong to one format, played from files loaded by their loaders and
// followed tick by tick: the 669 slides that run on across rows and the 669 tone portamento
// that turns at its target, and the S3M pattern loop that loops from the pattern's start
// without a loop point.
#include "loaded_song.h"

#include <gtest/gtest.h>

namespace {

using testing_support::channel;
using testing_support::ModuleMachine;
using testing_support::startLoaded;
using testing_support::tick;

constexpr int kNote48Pitch = 27392 - 1712;

// A 669 slide set on row 0 slides on through row 1; the same in a MOD stops at row 1.
TEST(FormatPlaybackRules, Slides669RunAcrossRows) {
    writer_669::Song song;
    writer_669::Pattern p;
    p.tempo = 2;
    p.at(0, 0) = {25, 0, 15, 0, 2};  // note index 48, portamento up by 2 x 4 a tick
    song.patterns = {p};
    writer_669::Sample s;
    s.points = testing_support::signedRamp(4000);
    song.samples = {s};
    ModuleMachine m;
    ASSERT_EQ(m.load(writer_669::write669(song), "SLIDE.669"), player::LoadError::None);
    startLoaded(m);
    tick();
    tick();  // row 0
    EXPECT_EQ(channel(0).pitch, kNote48Pitch);
    tick();  // effect tick
    tick();  // row 1
    tick();  // effect tick of row 1: the slide goes on
    EXPECT_EQ(channel(0).pitch, kNote48Pitch + 16);
    EXPECT_TRUE(channel(0).slideActive);

    mod_writer::Song modSong;
    mod_writer::Pattern q;
    q.at(0, 0, 4) = {428, 1, 0x1, 0x02};
    q.at(0, 1, 4) = {0, 0, 0xF, 0x02};
    modSong.patterns = {q};
    mod_writer::Sample ms;
    ms.points = testing_support::signedRamp(4000);
    modSong.samples = {ms};
    ModuleMachine mm;
    ASSERT_EQ(mm.load(mod_writer::writeMod(modSong), "SLIDE.MOD"), player::LoadError::None);
    startLoaded(mm);
    for (int t = 0; t < 6; ++t) tick();  // row 0 on the sixth tick sets speed 2
    tick();
    tick();
    tick();
    EXPECT_EQ(channel(0).pitch, kNote48Pitch + 8) << "the MOD slide ends with its row";
    EXPECT_FALSE(channel(0).slideActive);
}

// A 669 tone portamento down to its target turns upwards there and slides on; a MOD one stops.
TEST(FormatPlaybackRules, TonePortamento669TurnsAtItsTarget) {
    writer_669::Song song;
    writer_669::Pattern p;
    p.tempo = 4;
    p.at(0, 0) = {26, 0, 15, writer_669::kNoCommand, 0};  // note index 49
    p.at(1, 0) = {25, 0, 15, 2, 15};                     // tone portamento to 48, 60 a tick
    song.patterns = {p};
    writer_669::Sample s;
    s.points = testing_support::signedRamp(4000);
    song.samples = {s};
    ModuleMachine m;
    ASSERT_EQ(m.load(writer_669::write669(song), "TONE.669"), player::LoadError::None);
    startLoaded(m);
    for (int t = 0; t < 4; ++t) tick();  // row 0
    const int from = 27392 - 1616;
    EXPECT_EQ(channel(0).pitch, from);
    for (int t = 0; t < 4; ++t) tick();  // row 1: the target is 96 below
    tick();                              // 60 down
    EXPECT_EQ(channel(0).pitch, from - 60);
    tick();                              // reaches the target and turns
    EXPECT_EQ(channel(0).pitch, kNote48Pitch);
    EXPECT_TRUE(channel(0).slideActive);
    EXPECT_FALSE(channel(0).slideDown);
}

// SB2 without an SB0 before it loops twice from row 0 of the pattern; so does a MOD E62
// without E60 (its channel's loop row is 0 until an E60 moves it).
TEST(FormatPlaybackRules, S3mPatternLoopFromThePatternStart) {
    using namespace s3m_writer;
    Song song;
    song.speed = 1;
    song.orders = {0, 0xFF};
    Pattern p;
    p.at(0, 0) = {note(4, 0), 1, kNoVolume, 0, 0};
    p.at(2, 0) = {kNoNote, 0, kNoVolume, command('S'), 0xB2};
    song.patterns = {p};
    Sample s;
    for (int i = 0; i < 4000; ++i) s.points.push_back(int16_t(int8_t(i)));
    song.samples = {s};
    ModuleMachine m;
    ASSERT_EQ(m.load(writeS3m(song), "LOOP.S3M"), player::LoadError::None);
    startLoaded(m);
    std::vector<int> rows;
    for (int t = 0; t < 10; ++t) {
        rows.push_back(playback::playerState().song.row);
        tick();
    }
    // Speed 1: every tick plays a row. Rows 0 to 2 three times, then on.
    EXPECT_EQ(rows, (std::vector<int>{0, 1, 2, 0, 1, 2, 0, 1, 2, 3}));
    EXPECT_EQ(playback::playerState().song.row, 4);

    mod_writer::Song modSong;
    mod_writer::Pattern q;
    q.at(0, 0, 4) = {428, 1, 0xF, 0x01};
    q.at(2, 0, 4) = {0, 0, 0xE, 0x62};
    modSong.patterns = {q};
    mod_writer::Sample ms;
    ms.points = testing_support::signedRamp(4000);
    modSong.samples = {ms};
    ModuleMachine mm;
    ASSERT_EQ(mm.load(mod_writer::writeMod(modSong), "LOOP.MOD"), player::LoadError::None);
    startLoaded(mm);
    for (int t = 0; t < 9; ++t) tick();  // rows 0, 1, 2 and 0 again (row 0 on the sixth tick)
    EXPECT_EQ(playback::playerState().song.row, 1);
}

}  // namespace
