// A song loaded from its file by its loader, started without a sound card and followed tick by
// tick: the format's own rules as its loader set them.
#pragma once

#include "format_files.h"
#include "player/playback/mixer.h"
#include "player/playback/output_cycle.h"
#include "player/playback/player_control.h"
#include "player/playback/player_settings.h"
#include "player/playback/player_state.h"
#include "player/playback/sequencer.h"

#include <gtest/gtest.h>

namespace testing_support {

// Starts the loaded song without a sound card: tables, a 16-bit buffer, the song's start.
inline void startLoaded(ModuleMachine& m, uint16_t rate = 1000) {
    using namespace playback;
    ASSERT_TRUE(allocateMixerTables());
    PlayerSettings& s = settings();
    s.outputMode = 1;
    s.amplification = 31;
    s.mixingRate = rate;
    s.endMode = 1;
    s.masterVolume = 64;
    buildVolumeTable();
    OutputState& o = playerState().output;
    o.sixteenBit = true;
    o.bufferSize = 4096;
    o.halfSize = 2048;
    o.buffer = m.pc().heap.allocate(o.bufferSize);
    o.bufferHost = m.pc().heap.host(o.buffer);
    startSongWithoutCard(rate);
}

// Runs sub-steps up to and including the next tick.
inline void tick() {
    playback::SongState& s = playback::playerState().song;
    uint32_t n = s.subStepsPerTick >= s.subStepCount ? s.subStepsPerTick - s.subStepCount + 1 : 1;
    for (uint32_t i = 0; i < n; ++i) playback::sequencerSubStep();
}

inline void ticks(int n) {
    for (int i = 0; i < n; ++i) tick();
}

inline playback::Channel& channel(int c) { return playback::playerState().channels[size_t(c)]; }

}  // namespace testing_support
