// A loaded song mixed half after half without the card, as a benchmark's timed part.
#pragma once

#include "player/playback/output_cycle.h"
#include "player/playback/player_control.h"
#include "player/playback/player_state.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace bench_support {

// Starts the loaded song without the card and mixes its halves back to back to its end,
// timed (the caller's timing paused before and after); the frames mixed.
inline uint64_t mixSongHalves(benchmark::State& state) {
    playback::PlayerSettings& s = playback::settings();
    playback::startSongWithoutCard(s.mixingRate);
    playback::OutputState& o = playback::playerState().output;
    uint64_t frames = 0;
    state.ResumeTiming();
    while (!playback::songStopped()) {
        o.currentHalf ^= 1;
        playback::mixHalf();
        frames += 512;
    }
    state.PauseTiming();
    s.playing = false;
    playback::stopPlayback();
    return frames;
}

}  // namespace bench_support
