// Real modules rendered as `modplay -o` renders them, without the program's start-up and
// the sound file: each module of the corpus named by SKV_CORPUS (a folder with list.txt, as
// tools/corpus/fetch-corpus makes it) played to its end on the virtual 16-bit card of a
// headless machine, at 44100 Hz stereo 16-bit with linear interpolation, no smoothing,
// modplay's level of 14 x the root of the channel count, its fine volume steps and note fades. One
// benchmark a module, named after its file; none when SKV_CORPUS is not set.
// BM_RenderCorpusWithoutFades renders as BM_RenderCorpus with the note fades off, so that
// the mixer's cost can be told from the fades'. Counter
// "realtime": seconds of music per second of CPU. BM_RenderCorpusHalves does the same
// without the card: the halves mixed back to back, so the difference between the two is
// what the machine's card, DMA, interrupt delivery and event loop cost.
#include "player/loading/module.h"
#include "player/playback/mixer.h"
#include "player/playback/output_cycle.h"
#include "player/playback/player_control.h"
#include "player/playback/player_state.h"
#include "song_halves.h"
#include "test_machine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace playback;

PlayerOptions modplayOptions(bool fades) {
    PlayerOptions o;
    const int channels = player::currentModule().lastChannel + 1;
    o.amplification = uint8_t(std::min<long>(255, std::lround(14.0 * std::sqrt(double(channels)))));
    o.volumeResolution = VolumeResolution::Fine;
    o.interpolationForm = InterpolationForm::Linear;
    o.noteFades = fades;
    o.smoothingPasses = 0;
    return o;
}

// `play` once per benchmark iteration on the module loaded afresh on a headless machine with
// the 16-bit card and modplay's options; `play` times itself and returns the frames it played.
template <class Play>
void benchModule(benchmark::State& state, const std::filesystem::path& file, bool fades, Play play) {
    platform::MachineConfig config = testing_support::TestMachine::defaults();
    config.dataDirectory = file.parent_path();
    config.soundCard = "sb16";
    testing_support::TestMachine tm(testing_support::TestMachine::quiet(), config);
    initSound();
    uint64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        loadModule(file.filename().string());
        if (!player::playerError().ok()) {
            state.SkipWithError("the module does not load");
            return;
        }
        applyPlayerOptions(modplayOptions(fades));
        frames += play(tm);
        state.ResumeTiming();
    }
    state.counters["realtime"] = benchmark::Counter(double(frames) / 44100.0, benchmark::Counter::kIsRate);
    state.SetItemsProcessed(int64_t(frames));
}

void renderModule(benchmark::State& state, const std::filesystem::path& file, bool fades) {
    benchModule(state, file, fades, [&state](testing_support::TestMachine& tm) {
        const int64_t start = tm.machine.now();
        state.ResumeTiming();
        startPlayback();
        while (!songStopped()) tm.machine.wait(50'000'000);
        state.PauseTiming();
        const auto frames = uint64_t((tm.machine.now() - start) * 44100 / 1'000'000'000);
        stopPlayback();
        return frames;
    });
}

void mixModuleHalves(benchmark::State& state, const std::filesystem::path& file) {
    benchModule(state, file, true, [&state](testing_support::TestMachine&) { return bench_support::mixSongHalves(state); });
}

// Three benchmarks per module of the corpus's list.
bool registerCorpus() {
    const char* corpus = std::getenv("SKV_CORPUS");
    if (corpus == nullptr) return false;
    std::ifstream list(std::filesystem::path(corpus) / "list.txt");
    std::string line;
    while (std::getline(list, line)) {
        if (line.empty()) continue;
        const std::filesystem::path file(line);
        benchmark::RegisterBenchmark(("BM_RenderCorpus/" + file.filename().string()).c_str(),
                                     [file](benchmark::State& state) { renderModule(state, file, true); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_RenderCorpusWithoutFades/" + file.filename().string()).c_str(),
                                     [file](benchmark::State& state) { renderModule(state, file, false); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_RenderCorpusHalves/" + file.filename().string()).c_str(),
                                     [file](benchmark::State& state) { mixModuleHalves(state, file); })
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}

const bool registered = registerCorpus();

}  // namespace
