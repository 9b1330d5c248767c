// modplay --meters: the master level and each channel's under the progress line, from what
// the channels mixed. The lines as text (bars in eighths on a dB scale, muted channels, clip,
// cut to the terminal); the master read from the taps as the peak of the mix; and the meters
// on a terminal, updated as the song plays, cleared at the end and off unless asked for.
#include "playback_songs.h"
#include "player/loading/load_driver.h"
#include "player/playback/channel_taps.h"
#include "player/playback/output_cycle.h"
#include "player/playback/player_control.h"
#include "player/playback/player_state.h"
#include "programs/modplay/display_text.h"
#include "programs/modplay/level_meters.h"
#include "command_run.h"
#include "pty_shell.h"
#include "test_machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using modplay::MeterLevels;

MeterLevels levels(std::vector<uint16_t> channels, uint32_t master, uint32_t muted = 0) {
    MeterLevels m;
    m.channels = int(channels.size());
    std::copy(channels.begin(), channels.end(), m.level.begin());
    m.master = master;
    m.muted = muted;
    return m;
}

std::string repeated(const char* s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

}  // namespace

TEST(ModplayMeters, LinesShowTheLevelsInEighthsOfADecibelScale) {
    const struct {
        const char* name;
        MeterLevels levels;
        int columns;
        std::string master, channels;
    } cases[] = {
        {"silence", levels({0, 0}, 0), 0, "master   " + std::string(32, ' ') + "   -inf dB", "channels   "},
        // Full scale fills the bar and a channel's column; half the range (-6 dB) is 7/8 of
        // it, the floor (-48 dB) one eighth.
        {"full scale", levels({32767, 16384, 130}, 32767), 0, "master   " + repeated("\u2588", 32) + "    0.0 dB",
         "channels \u2588\u2587\u2581"},
        {"half", levels({}, 16384), 0, "master   " + repeated("\u2588", 28) + "    " + "   -6.0 dB", "channels "},
        {"clipping", levels({32767}, 40000), 0, "master   " + repeated("\u2588", 32) + "    0.0 dB  clip",
         "channels \u2588"},
        // Muted channels are dashes; columns come in groups of four.
        {"groups and mutes", levels({32767, 32767, 32767, 32767, 32767, 0}, 0, 0b100010), 0,
         "master   " + std::string(32, ' ') + "   -inf dB", "channels \u2588-\u2588\u2588 \u2588-"},
        {"cut to the terminal", levels({32767, 32767, 32767, 32767, 32767}, 32767), 12,
         "master   " + repeated("\u2588", 3), "channels \u2588\u2588\u2588"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> lines = modplay::meterLines(c.levels, c.columns);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], c.master);
        EXPECT_EQ(lines[1], c.channels);
        if (c.columns > 0) {
            for (const std::string& line : lines) EXPECT_LE(modplay::displayColumns(line), c.columns);
        }
    }
}

// On a machine mixing a song: the master is the peak of the mix over the taps' last points,
// and a muted channel's level is 0.
TEST(ModplayMeters, TheMasterIsThePeakOfTheMix) {
    using namespace playback;
    playback_testing::ScratchDirectory dir("meters");
    xm_writer::writeXmFile(playback_testing::demoSong(4, 2), (dir.path / "SONG.XM").string());
    platform::MachineConfig config = testing_support::TestMachine::defaults();
    config.dataDirectory = dir.path;
    config.soundCard = "sb16";
    testing_support::TestMachine tm(testing_support::TestMachine::quiet(), config);
    initSound();
    loadModule("SONG.XM");
    ASSERT_TRUE(player::playerError().ok()) << player::loadMessage();
    PlayerOptions o;
    o.smoothingPasses = 0;  // the output is the clipped sum of the shares
    o.amplification = 20;
    applyPlayerOptions(o);
    startSongWithoutCard(settings().mixingRate);
    setMutedChannels(1u << 1);
    modplay::startMeters();
    OutputState& out = playerState().output;
    std::vector<int16_t> points;  // the mix every kTapStride frames, both sides, since the start
    struct {
        uint32_t master = 0;
        uint64_t points = 0;  // the taps' points when it was read
    } read;
    int sounding = 0, checked = 0;
    for (int half = 0; half < 40; ++half) {
        out.currentHalf ^= 1;
        mixHalf();
        const int16_t* buffer = reinterpret_cast<const int16_t*>(out.bufferHost);
        const int values = out.halfSize / 2;
        const int16_t* mixed = buffer + (out.currentHalf == 1 ? 0 : values);
        for (int frame = 0; frame < values / 2; frame += kTapStride) {
            points.push_back(mixed[2 * frame]);
            points.push_back(mixed[2 * frame + 1]);
        }
        // The taps run up to 30 frames ahead of the half: the master read after the last
        // half is checked once this one holds the points it was read over.
        if (read.points >= uint64_t(kTapPoints) && 2 * read.points <= points.size()) {
            uint32_t peak = 0;
            for (size_t i = 2 * (read.points - kTapPoints); i < 2 * read.points; ++i)
                peak = std::max(peak, uint32_t(std::abs(points[i])));
            EXPECT_EQ(read.master, peak) << "half " << half - 1;
            ++checked;
        }
        const MeterLevels m = modplay::readMeters(1u << 1);
        TapReading r;
        playerState().taps.read(r);
        read = {m.master, r.points};
        ASSERT_EQ(m.channels, 4);
        EXPECT_EQ(m.level[1], 0) << "half " << half;
        sounding += m.master > 0;
    }
    EXPECT_GT(checked, 30);
    EXPECT_GT(sounding, 20);
    settings().playing = false;
    stopPlayback();
}

namespace {

std::string modplayPath() { return std::string(SKV_BIN_DIR) + "/modplay"; }
std::string showSong() { return std::string(SKV_DATA_DIR) + "/TRV.XM"; }

}  // namespace

TEST(ModplayMeters, OnTheTerminalUnderTheProgressLineAndClearedAtTheEnd) {
    testing_support::PtyShell player({modplayPath(), "--meters", showSong()});
    player.setColumns(40);
    ASSERT_TRUE(player.waitFor("master ")) << player.output();
    ASSERT_TRUE(player.waitFor("channels ")) << player.output();
    // Updated as it plays.
    ASSERT_TRUE(player.waitFor("master ")) << player.output();
    ASSERT_TRUE(player.waitFor("master ")) << player.output();
    player.type("q");
    player.readFor(500);
    EXPECT_EQ(player.exitStatus(), 0);
    const std::string out = player.output();
    // The meters went under the progress line and back up to it; at the end, a line down,
    // they are cleared.
    EXPECT_NE(out.find("\x1b[2A\r"), std::string::npos);
    ASSERT_NE(out.rfind("\n\x1b[J"), std::string::npos) << out;
    EXPECT_GT(out.rfind("\n\x1b[J"), out.rfind("master ")) << out;
    // Each line within the 40 columns, and the bar moving as the song plays.
    std::vector<std::string> shown;
    for (size_t at = out.find("master "); at != std::string::npos; at = out.find("master ", at + 1)) {
        shown.push_back(out.substr(at, out.find("\x1b[K", at) - at));
        EXPECT_LE(modplay::displayColumns(shown.back()), 39) << shown.back();
    }
    std::sort(shown.begin(), shown.end());
    EXPECT_GT(std::unique(shown.begin(), shown.end()) - shown.begin(), 1) << out;
}

TEST(ModplayMeters, OffUnlessAskedForAndOnlyWhilePlaying) {
    testing_support::PtyShell player({modplayPath(), "--seconds", "0.5", showSong()});
    ASSERT_TRUE(player.waitFor("volume")) << player.output();
    EXPECT_EQ(player.exitStatus(), 0);
    EXPECT_EQ(player.output().find("master "), std::string::npos) << player.output();
    for (const char* other : {"--info", "-o x.wav"}) {
        SCOPED_TRACE(other);
        const testing_support::CommandRun r =
            testing_support::runCommand(modplayPath() + " --meters " + other + " " + showSong() + " 2>&1");
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.output.find("modplay: --meters shows the levels while playing"), std::string::npos) << r.output;
    }
}
