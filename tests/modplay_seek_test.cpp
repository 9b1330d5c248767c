// modplay's seek and pause while the sound interrupt runs on an audio thread, as it does on
// the audio device: the main line moves the song with the player held, and the song plays on
// from the place it was put at.
#include "playback_songs.h"
#include "player/loading/load_driver.h"
#include "player/playback/player_control.h"
#include "player/playback/player_state.h"
#include "player/playback/song_position.h"
#include "pulling_host.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <utility>

namespace {

using testing_support::PullingHost;

// The place under the gate, away from a handler's writes.
std::pair<uint8_t, uint8_t> orderAndRow(platform::Machine& machine) {
    machine.cpu.disableInterrupts();
    const playback::SongState& s = playback::playerState().song;
    std::pair<uint8_t, uint8_t> place{s.order, s.row};
    machine.cpu.enableInterrupts();
    return place;
}

TEST(ModplaySeek, OnTheAudioThreadTheSongGoesWhereItIsPut) {
    playback_testing::ScratchDirectory dir("seek_pulled");
    ASSERT_TRUE(xm_writer::writeXmFile(playback_testing::demoSong(8, 6), (dir.path / "SONG.XM").string()));
    auto host = std::make_unique<PullingHost>();
    PullingHost& pulling = *host;
    platform::MachineConfig config = testing_support::TestMachine::defaults();
    config.dataDirectory = dir.path;
    config.soundCard = "sb16";
    platform::Machine machine(*host, config);
    platform::MachineScope scope(machine);
    playback::initSound();
    playback::loadModule("SONG.XM");
    ASSERT_EQ(player::playerError(), player::LoadError::None);
    playback::applyPlayerOptions({});
    playback::startPlayback();
    pulling.startPulling();
    // An order of 64 rows at speed 6 and tempo 125: 7.68 seconds.
    for (int order : {4, 1, 5, 0, 3}) {
        SCOPED_TRACE(order);
        // Paused first: the seek leaves the song paused, at the place.
        playback::holdPlayback(true);
        const playback::SongPlace place = playback::seekToOrder(order);
        ASSERT_TRUE(place.placed);
        ASSERT_TRUE(place.seconds.has_value());
        EXPECT_NEAR(*place.seconds, order * 7.68, 0.01);
        const std::pair<uint8_t, uint8_t> at{uint8_t(order), 0};
        EXPECT_EQ(orderAndRow(machine), at);
        pulling.pullFor(40);
        EXPECT_EQ(orderAndRow(machine), at);
        // Resumed for about two rows (a row is 0.12 s, 21 pulls), the song has gone on from
        // there. The thread stops at its count, so however the threads are scheduled the
        // song cannot run on into the next order meanwhile.
        playback::holdPlayback(false);
        pulling.pullFor(45);
        playback::holdPlayback(true);
        const std::pair<uint8_t, uint8_t> now = orderAndRow(machine);
        EXPECT_EQ(now.first, order);
        EXPECT_GT(now.second, 0);
    }
    playback::holdPlayback(false);
    pulling.allowPulls(UINT64_MAX);
    EXPECT_TRUE(playback::seekToTime(5 * 7.68 + 3).placed);
    EXPECT_FALSE(playback::seekToTime(6 * 7.68 + 1).placed);
    pulling.detachSound();
    playback::stopPlayback();
    playback::removeSound();
}

}  // namespace
