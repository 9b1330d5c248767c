// Pattern loops as the trackers play them, measured by the song's length (rows of 0.12 s:
// speed 6, tempo 125). ProTracker and FastTracker 2 keep a loop per channel, whose row stays
// from pattern to pattern; FastTracker 2 starts the next pattern at the row its last loop
// jumped to; Scream Tracker 3 keeps one loop for the song, from row 0 in every pattern, and
// moves it past a loop that has finished. A song whose loops come back to a state already
// played would repeat for ever: it ends there.
#include "command_run.h"
#include "format_files.h"
#include "player/playback/player_control.h"
#include "player/playback/song_length.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

using testing_support::ModuleMachine;

struct Loop {
    int pattern, row, channel;
    int repeats;  // -1: the loop's start (E60, SB0)
};

uint8_t loopParameter(const Loop& l, uint8_t command) { return uint8_t(command | (l.repeats < 0 ? 0 : l.repeats)); }

std::vector<uint8_t> modSong(const std::vector<Loop>& loops, int patterns) {
    mod_writer::Song s;
    s.orders.clear();
    for (int k = 0; k < patterns; ++k) {
        mod_writer::Pattern p;
        p.at(0, 3, 4) = {428, 1, 0, 0};
        for (const Loop& l : loops)
            if (l.pattern == k) p.at(l.row, l.channel, 4) = {0, 0, 0xE, loopParameter(l, 0x60)};
        s.patterns.push_back(p);
        s.orders.push_back(uint8_t(k));
    }
    mod_writer::Sample sample;
    sample.points.assign(2000, 20);
    sample.loopLengthWords = 1000;
    s.samples = {sample};
    return mod_writer::writeMod(s);
}

std::vector<uint8_t> xmSong(const std::vector<Loop>& loops, int patterns) {
    xm_writer::Song s;
    s.orders.clear();
    for (int k = 0; k < patterns; ++k) {
        xm_writer::Pattern p;
        p.at(0, 3, 4) = {49, 1, 0, 0, 0};
        for (const Loop& l : loops)
            if (l.pattern == k) p.at(l.row, l.channel, 4) = {0, 0, 0, 0xE, loopParameter(l, 0x60)};
        s.patterns.push_back(p);
        s.orders.push_back(uint8_t(k));
    }
    xm_writer::Instrument instrument;
    xm_writer::Sample sample;
    sample.points.assign(2000, 20);
    sample.loopType = 1;
    sample.loopLength = 2000;
    instrument.samples = {sample};
    s.instruments = {instrument};
    return xm_writer::writeXm(s);
}

std::vector<uint8_t> s3mSong(const std::vector<Loop>& loops, int patterns) {
    using namespace s3m_writer;
    Song s;
    s.orders.clear();
    for (int k = 0; k < patterns; ++k) {
        Pattern p;
        p.at(0, 3) = {note(4, 0), 1, kNoVolume, 0, 0};
        for (const Loop& l : loops)
            if (l.pattern == k) p.at(l.row, l.channel) = {kNoNote, 0, kNoVolume, command('S'), loopParameter(l, 0xB0)};
        s.patterns.push_back(p);
        s.orders.push_back(uint8_t(k));
    }
    s.orders.push_back(0xFF);
    Sample sample;
    sample.points.assign(2000, 20);
    sample.loop = true;
    sample.loopEnd = 2000;
    s.samples = {sample};
    return writeS3m(s);
}

// Rows the song plays once, from its dry run; nothing when it does not end.
std::optional<long> rowsPlayed(const std::string& name, const std::vector<uint8_t>& file) {
    ModuleMachine m;
    EXPECT_EQ(m.load(file, name), player::LoadError::None) << name;
    std::optional<double> seconds = playback::dryRunSeconds(44100, 3600);
    if (seconds) return std::lround(*seconds / 0.12);
    return std::nullopt;
}

struct LoopCase {
    std::string name;
    std::vector<Loop> loops;
    int patterns;
    long mod, xm, s3m;  // rows played
};

// The rows each tracker plays, as openmpt123 plays them (and xmp too, but for its Scream
// Tracker 3 and FastTracker 2 specifics), except the S3M that would loop for ever: it ends
// when it comes back a second time, openmpt123 when it first jumps back (4 rows).
const LoopCase kLoopCases[] = {
    // Channel 1's loop inside channel 0's: rows 0 1 2 3 2 3 4 5, twice, then 6..63. One loop
    // for the song: rows 0 1 2 3 2 3 4 5 4 5, then 6..63.
    {"nested loops on two channels", {{0, 0, 0, -1}, {0, 5, 0, 1}, {0, 2, 1, -1}, {0, 3, 1, 1}}, 1, 74, 74, 68},
    // Loops that overlap: rows 0..4, 2..4, 2..4, then 5 6 and 5 6 three more times (one loop
    // for the song); per channel, channel 1 goes back to row 2 three times, and each time
    // channel 0 loops rows 2..4 twice more.
    {"crossed loops", {{0, 0, 0, -1}, {0, 2, 1, -1}, {0, 4, 0, 2}, {0, 6, 1, 3}}, 1, 119, 119, 76},
    // A loop of one repeat and one of two on the same row: they go back together until both
    // are done, six times; with one loop for the song they go back for ever.
    {"two loops ending on one row", {{0, 0, 0, -1}, {0, 0, 1, -1}, {0, 3, 0, 1}, {0, 3, 1, 2}}, 1, 84, 84, 8},
    // A loop start in pattern 0, its end in pattern 1: ProTracker and FastTracker 2 go back to
    // row 10 of pattern 1, Scream Tracker 3 to row 0.
    {"a loop row kept from the pattern before", {{0, 10, 0, -1}, {1, 20, 0, 1}}, 2, 139, 139, 149},
    // FastTracker 2: pattern 1 starts at row 60, where the loop of pattern 0 jumped to.
    {"the next pattern from the loop's row", {{0, 60, 0, -1}, {0, 63, 0, 1}}, 2, 132, 72, 132},
    // An end without a start loops from row 0, in every tracker.
    {"a loop without a start", {{0, 3, 0, 2}}, 1, 72, 72, 72},
};

TEST(PatternLoop, RowsPlayedByEachTracker) {
    for (const LoopCase& k : kLoopCases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(rowsPlayed("LOOP.MOD", modSong(k.loops, k.patterns)), k.mod) << "MOD";
        EXPECT_EQ(rowsPlayed("LOOP.XM", xmSong(k.loops, k.patterns)), k.xm) << "XM";
        EXPECT_EQ(rowsPlayed("LOOP.S3M", s3mSong(k.loops, k.patterns)), k.s3m) << "S3M";
    }
}

// The S3M of two loops ending on one row repeats rows 0..3 for ever with Scream Tracker 3's
// one loop: it ends after the second time (8 rows), as long in the render as in the dry run.
TEST(PatternLoop, AnEndlessLoopEndsTheRenderToo) {
    ModuleMachine m;
    m.put("endless.s3m", s3mSong(kLoopCases[2].loops, 1));
    const std::string file = (m.folder / "endless.s3m").string();
    const std::string wav = (m.folder / "endless.wav").string();
    ASSERT_EQ(std::system((std::string(SKV_BIN_DIR) + "/modplay -o " + wav + " " + file + " 2>&1").c_str()), 0);
    const testing_support::CommandRun info = testing_support::runCommand(std::string(SKV_BIN_DIR) + "/modplay --info " + file);
    EXPECT_NE(info.output.find("Duration: 0:00.9 (0.960 seconds)"), std::string::npos) << info.output;
    // 44-byte header, 4 bytes a frame; the render ends on a block of 16 frames.
    const double seconds = double(std::filesystem::file_size(wav) - 44) / 4 / 44100;
    EXPECT_NEAR(seconds, 0.96, 17.0 / 44100);
}

}  // namespace
