// modplay's seek: the run of the sequencer from the song's start to a place, which the main
// line does with the sound interrupt kept out. The show's song (3:14), to its last order and
// to the middle.
#include "player/loading/load_driver.h"
#include "player/playback/player_control.h"
#include "player/playback/song_position.h"
#include "test_machine.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void BM_SeekInTheShowsSong(benchmark::State& state) {
    platform::MachineConfig config = testing_support::TestMachine::defaults();
    config.dataDirectory = SKV_DATA_DIR;
    config.soundCard = "sb16";
    testing_support::TestMachine tm(testing_support::TestMachine::quiet(), config);
    playback::initSound();
    playback::loadModule("TRV.XM");
    playback::PlayerOptions o;
    playback::applyPlayerOptions(o);
    playback::startPlayback();
    const int order = int(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(playback::seekToOrder(order));
    playback::stopPlayback();
    playback::removeSound();
}
BENCHMARK(BM_SeekInTheShowsSong)->ArgName("order")->Arg(13)->Arg(25)->Unit(benchmark::kMillisecond);

}  // namespace
