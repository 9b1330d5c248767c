// The channel taps: every channel's share of what the mixer mixed, taken on the sound
// interrupt. The shares of all channels add up to the output, a muted channel's stay zero, and
// turning the taps on changes no byte of a render.
#include "platform/machine/machine.h"
#include "playback_songs.h"
#include "player/loading/load_driver.h"
#include "player/loading/module.h"
#include "player/playback/channel_taps.h"
#include "player/playback/output_cycle.h"
#include "player/playback/player_control.h"
#include "player/playback/player_state.h"
#include "test_machine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace playback;
using playback_testing::ScratchDirectory;

// Where the song's samples live: each storage has its own path through the mixer (linear
// spans, segment spans, EMS block by block).
struct Storage {
    const char* name;
    uint32_t xmsKilobytes, emsKilobytes;
};
constexpr Storage kStorages[] = {{"XMS", 16384, 4096}, {"conventional", 0, 0}, {"EMS", 0, 4096}};

// A fresh machine with the demo song loaded and started without the card, so that the test
// mixes the halves itself.
class TappedSong {
public:
    TappedSong(const Storage& storage, int channels, uint8_t outputMode, bool interpolation)
        : dir_("taps_" + std::string(storage.name)), tm_(testing_support::TestMachine::quiet(), config(storage, dir_.path)) {
        xm_writer::writeXmFile(playback_testing::demoSong(channels, 2), (dir_.path / "SONG.XM").string());
        initSound();
        loadModule("SONG.XM");
        EXPECT_TRUE(player::playerError().ok()) << player::loadMessage();
        PlayerOptions o;
        o.outputMode = outputMode;
        o.interpolation = interpolation;
        o.smoothingPasses = 0;  // the output is the clipped sum of the shares
        o.amplification = 20;   // and nothing clips
        applyPlayerOptions(o);
        startSongWithoutCard(settings().mixingRate);
    }
    ~TappedSong() {
        settings().playing = false;
        stopPlayback();
    }

    // Mixes the next half; its 16-bit values. The halves' frames count from the song's first.
    std::vector<int16_t> mixNextHalf() {
        halfStart_ = playerState().output.framesMixed - playerState().output.aheadFrames;
        OutputState& o = playerState().output;
        o.currentHalf ^= 1;
        mixHalf();
        const int16_t* buffer = reinterpret_cast<const int16_t*>(o.bufferHost);
        const int values = o.halfSize / 2;
        const int16_t* half = buffer + (o.currentHalf == 1 ? 0 : values);
        return {half, half + values};
    }
    // The song's frame of the last half's first frame.
    uint64_t halfStart() const { return halfStart_; }

private:
    static platform::MachineConfig config(const Storage& storage, const std::filesystem::path& folder) {
        platform::MachineConfig c = testing_support::TestMachine::defaults();
        c.dataDirectory = folder;
        c.extendedKilobytes = storage.xmsKilobytes;
        c.expandedKilobytes = storage.emsKilobytes;
        c.soundCard = "sb16";
        return c;
    }

    ScratchDirectory dir_;
    testing_support::TestMachine tm_;
    uint64_t halfStart_ = 0;
};

// Where the point of the song's frame `frame` (a multiple of kTapStride, the taps on from the
// start) is in a reading, or -1 when it is not there (the mixer runs a little ahead, so the
// newest points may be the next half's).
int pointAt(const TapReading& r, uint64_t frame) {
    const int64_t k = int64_t(frame / kTapStride) - (int64_t(r.points) - kTapPoints);
    return k >= 0 && k < kTapPoints ? int(k) : -1;
}

TEST(ChannelTaps, SharesOfAllChannelsAddUpToTheOutput) {
    for (const Storage& storage : kStorages) {
        for (const bool stereo : {true, false}) {
            SCOPED_TRACE(std::string(storage.name) + (stereo ? " stereo" : " mono"));
            TappedSong song(storage, 8, stereo ? output_mode::kStereo16 : output_mode::kMono16, true);
            playerState().taps.enable(true);
            const int perFrame = stereo ? 2 : 1;
            int sounding = 0;
            for (int half = 0; half < 60; ++half) {
                const std::vector<int16_t> out = song.mixNextHalf();
                TapReading r;
                playerState().taps.read(r);
                ASSERT_EQ(r.channels, 8);
                const int frames = int(out.size()) / perFrame;
                for (int frame = 0; frame < frames; frame += kTapStride) {
                    const int at = pointAt(r, song.halfStart() + uint64_t(frame));
                    if (at < 0) continue;
                    int32_t left = 0, right = 0;
                    for (int ch = 0; ch < r.channels; ++ch) {
                        left += r.left[ch][at];
                        right += r.right[ch][at];
                    }
                    ASSERT_EQ(left, out[frame * perFrame]) << "half " << half << " frame " << frame;
                    ASSERT_EQ(right, out[frame * perFrame + perFrame - 1]) << "half " << half << " frame " << frame;
                    sounding += left != 0;
                }
            }
            EXPECT_GT(sounding, 1000) << "the song sounded";
        }
    }
}

TEST(ChannelTaps, MutedChannelsStayAtZeroAndASoloChannelCarriesTheOutput) {
    TappedSong song(kStorages[0], 8, output_mode::kStereo16, true);
    playerState().taps.enable(true);
    setMutedChannels(~(1u << 2));  // channel 3 alone
    uint16_t soloPeak = 0;
    for (int half = 0; half < 120; ++half) {
        const std::vector<int16_t> out = song.mixNextHalf();
        TapReading r;
        playerState().taps.read(r);
        for (int ch = 0; ch < r.channels; ++ch) {
            if (ch == 2) continue;
            ASSERT_EQ(r.level[ch], 0) << "channel " << ch + 1 << ", half " << half;
            for (int i = 0; i < kTapPoints; ++i) ASSERT_EQ(r.left[ch][i] | r.right[ch][i], 0);
        }
        soloPeak = std::max(soloPeak, r.level[2]);
        // The output is channel 3's share alone.
        for (int frame = 0; frame < int(out.size()) / 2; frame += kTapStride) {
            const int at = pointAt(r, song.halfStart() + uint64_t(frame));
            ASSERT_GE(at, 0);
            ASSERT_EQ(r.left[2][at], out[2 * frame]) << "half " << half;
        }
    }
    EXPECT_GT(soloPeak, 500);
}

TEST(ChannelTaps, LevelIsThePeakOfTheLast512FramesAndFallsToZeroAfterTheSong) {
    TappedSong song(kStorages[0], 4, output_mode::kStereo16, false);
    playerState().taps.enable(true);
    bool sawLevel = false;
    while (!songStopped()) {
        song.mixNextHalf();
        TapReading r;
        playerState().taps.read(r);
        // The last 64 points that ended a level (512 frames from the start on).
        const uint64_t levelEnd = r.points / kTapLevelPoints * kTapLevelPoints;
        const int from = int(levelEnd - kTapLevelPoints - (r.points - kTapPoints));
        for (int ch = 0; ch < r.channels; ++ch) {
            int peak = 0;
            for (int i = from; i < from + kTapLevelPoints; ++i)
                peak = std::max({peak, std::abs(int(r.left[ch][i])), std::abs(int(r.right[ch][i]))});
            ASSERT_EQ(r.level[ch], peak) << "channel " << ch + 1;
            sawLevel = sawLevel || r.level[ch] > 0;
        }
    }
    for (int half = 0; half < 4; ++half) song.mixNextHalf();
    TapReading r;
    playerState().taps.read(r);
    EXPECT_TRUE(sawLevel);
    for (int ch = 0; ch < r.channels; ++ch) {
        EXPECT_EQ(r.level[ch], 0) << "channel " << ch + 1;
        for (int i = 0; i < kTapPoints; ++i) ASSERT_EQ(r.left[ch][i] | r.right[ch][i], 0);
    }
}

TEST(ChannelTaps, LeaveTheRenderAsItWas) {
    for (const Storage& storage : kStorages) {
        SCOPED_TRACE(storage.name);
        std::vector<int16_t> plain, tapped;
        for (const bool taps : {false, true}) {
            TappedSong song(storage, 8, output_mode::kStereo16, true);
            playerState().taps.enable(taps);
            std::vector<int16_t>& all = taps ? tapped : plain;
            for (int half = 0; half < 200 && !songStopped(); ++half) {
                const std::vector<int16_t> out = song.mixNextHalf();
                all.insert(all.end(), out.begin(), out.end());
            }
        }
        ASSERT_EQ(plain.size(), tapped.size());
        EXPECT_TRUE(plain == tapped);
    }
}

TEST(ChannelTaps, StayOffUntilTurnedOn) {
    TappedSong song(kStorages[0], 4, output_mode::kStereo16, true);
    for (int half = 0; half < 20; ++half) song.mixNextHalf();
    TapReading r;
    playerState().taps.read(r);
    EXPECT_EQ(r.points, 0u);
    EXPECT_EQ(r.channels, 0);
    playerState().taps.enable(true);
    const uint64_t before = playerState().output.framesMixed;
    song.mixNextHalf();
    playerState().taps.read(r);
    // A point every 8 frames mixed since, the first on the first.
    EXPECT_EQ(r.points, (playerState().output.framesMixed - before + kTapStride - 1) / kTapStride);
    EXPECT_GE(r.points, 512u / kTapStride);
}

}  // namespace
