// The show exported headless: the first 40 seconds (prompt, the three pictures and the first
// scenes, music on) as a 1600x1200 H.264 MP4 and as --frames PNGs, and the whole show to MP4
// (filter: BM_WholeShowToMp4). The counter `x_real_time` is the show's seconds per second of
// wall time. Targets: MP4 at least 3x real time, frames at least 30x.
#include "intro/intro_sequence.h"
#include "platform/hosts/shared/key_script.h"
#include "platform/machine/program_run.h"
#include "programs/show/show_options.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

std::filesystem::path scratch() {
    auto dir = std::filesystem::temp_directory_path() / ("skv_video_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

// Runs the show until the key script ends it; returns its virtual seconds (with the tail).
double exportShow(const std::string& keys, double showSeconds, const std::string& video, const std::string& frames) {
    show::ShowOptions o;
    o.headless = true;
    o.keys = platform::parseKeyScript(keys);
    o.videoFile = video;
    o.framesDir = frames;
    auto host = show::makeShowHost(o);
    int code = platform::runProgram(*host, programs::machineConfig(o.machine, SKV_DATA_DIR), "intro",
                                    [] { intro::runIntro(); });
    if (code != 0) return 0;
    return showSeconds + (video.empty() ? 0 : o.videoTailSeconds);
}

void run(benchmark::State& state, const std::string& keys, double seconds, bool video) {
    auto dir = scratch();
    double shown = 0, wall = 0;
    for (auto _ : state) {
        std::filesystem::remove_all(dir / "frames");
        auto start = std::chrono::steady_clock::now();
        double s = exportShow(keys, seconds, video ? (dir / "show.mp4").string() : "",
                              video ? "" : (dir / "frames").string());
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (s == 0) state.SkipWithError("the export failed");
        shown += s;
    }
    state.counters["x_real_time"] = shown / wall;
    std::filesystem::remove_all(dir);
}

void BM_ShowStartToMp4(benchmark::State& state) {
    run(state, "j@1,space@41", 41, true);
    state.SetLabel("target 3x real time");
}
BENCHMARK(BM_ShowStartToMp4)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_ShowStartToFrames(benchmark::State& state) {
    run(state, "j@1,space@41", 41, false);
    state.SetLabel("target 30x real time");
}
BENCHMARK(BM_ShowStartToFrames)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_WholeShowToMp4(benchmark::State& state) {
    run(state, "j@1", 1 + intro::kShowSeconds, true);
    state.SetLabel("target 3x real time");
}
BENCHMARK(BM_WholeShowToMp4)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
