// The program's controls inside the player: a held player plays silence and its song stands,
// and released it plays on what it would have played; a muted channel is mixed at volume 0.
#include "playback_fixture.h"
#include "player/playback/output_cycle.h"
#include "player/playback/player_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using namespace playback_testing;

// Two channels, each a looped wave of its own from the first row on (the second channel's
// note left out when not `second`), a note change later.
void buildSong(SongFixture& f, bool second = true) {
    std::vector<int8_t> saw, square;
    for (int i = 0; i < 64; ++i) {
        saw.push_back(int8_t(i * 4 - 128));
        square.push_back(i < 32 ? 90 : -90);
    }
    f.addSample(0, saw, 64, 8363, 0, 64);
    f.addSample(1, square, 64, 8363, 0, 64);
    Row first = {{0, kC4, 0}};
    if (second) first.push_back({1, note(36), 2});
    f.addPattern(0, {first, {}, {}, {{0, note(50), 0}}});
    f.setOrders({0});
    f.start(8000);
}

// The next half as the sound interrupt mixes it.
std::vector<int16_t> nextHalf() {
    playback::OutputState& o = playback::playerState().output;
    o.currentHalf ^= 1;
    playback::mixHalf();
    const int16_t* values = reinterpret_cast<const int16_t*>(o.bufferHost) + (o.currentHalf == 1 ? 0 : o.halfSize / 2);
    return {values, values + o.halfSize / 2};
}

std::vector<std::vector<int16_t>> halves(int count) {
    std::vector<std::vector<int16_t>> h;
    for (int i = 0; i < count; ++i) h.push_back(nextHalf());
    return h;
}

bool sounds(const std::vector<std::vector<int16_t>>& h) {
    return std::any_of(h.begin(), h.end(), [](const std::vector<int16_t>& half) {
        return std::any_of(half.begin(), half.end(), [](int16_t v) { return v != 0; });
    });
}

TEST(PlayerHold, SilenceWhileHeldThenTheSongGoesOnWhereItStood) {
    std::vector<std::vector<int16_t>> plain;
    {
        SongFixture f(player::SourceFormat::Mod, 2);
        buildSong(f);
        plain = halves(8);
        ASSERT_TRUE(sounds({plain.begin() + 3, plain.end()}));
    }
    SongFixture f(player::SourceFormat::Mod, 2);
    buildSong(f);
    std::vector<std::vector<int16_t>> before = halves(3);
    const playback::SongState& s = f.song();
    const uint8_t row = s.row, tick = s.tickCount;
    const uint32_t subStep = s.subStepCount, position = f.channel(0).position;
    playback::holdPlayback(true);
    for (const std::vector<int16_t>& half : halves(4)) {
        EXPECT_TRUE(std::all_of(half.begin(), half.end(), [](int16_t v) { return v == 0; }));
    }
    EXPECT_EQ(s.row, row);
    EXPECT_EQ(s.tickCount, tick);
    EXPECT_EQ(s.subStepCount, subStep);
    EXPECT_EQ(f.channel(0).position, position);
    playback::holdPlayback(false);
    const std::vector<std::vector<int16_t>> after = halves(5);
    before.insert(before.end(), after.begin(), after.end());
    ASSERT_EQ(before.size(), plain.size());
    for (size_t i = 0; i < plain.size(); ++i) EXPECT_EQ(before[i], plain[i]) << "half " << i;
}

TEST(PlayerMute, AMutedChannelIsMixedAtVolumeZero) {
    std::vector<std::vector<int16_t>> alone;
    {
        SongFixture f(player::SourceFormat::Mod, 2);
        buildSong(f, false);
        alone = halves(6);
        ASSERT_TRUE(sounds(alone));
    }
    SongFixture f(player::SourceFormat::Mod, 2);
    buildSong(f);
    playback::setMutedChannels(0b10);
    EXPECT_EQ(halves(6), alone);
    // Unmuted, the channel sounds again from its next tick.
    EXPECT_EQ(f.channel(1).mixVolume, 0);
    playback::setMutedChannels(0);
    f.ticks(1);
    EXPECT_GT(f.channel(1).mixVolume, 0);
}

}  // namespace
