// The player's hot path: one mixed block per mixer variant, a half's span of eight voices
// per form and vector level, the smoothing filter per vector level, the volume tables'
// builds, and whole songs rendered at 44100 Hz stereo 16-bit with interpolation for 4, 8, 16
// and 32 channels, in whole and in fine volume steps (counter "realtime": seconds of music
// per second of CPU).
#include "intro/intro_sequence.h"
#include "playback_songs.h"
#include "player/loading/load_driver.h"
#include "player/loading/module.h"
#include "player/playback/fine_volume_table.h"
#include "player/playback/mixer.h"
#include "player/playback/output_cycle.h"
#include "player/playback/player_control.h"
#include "player/playback/player_state.h"
#include "song_halves.h"
#include "test_machine.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

using namespace playback;

void BM_MixBlock(benchmark::State& state) {
    const bool stereo = state.range(0) != 0;
    const MixForm form = MixForm(state.range(1));
    testing_support::TestMachine tm;
    allocateMixerTables();
    settings().amplification = 31;
    settings().outputMode = stereo ? 1 : 3;
    player::currentModule().lastChannel = 7;
    buildVolumeTable();
    platform::FarPtr at = tm.machine.heap.allocate(60000);
    uint8_t* data = tm.machine.heap.host(at);
    for (int i = 0; i < 60000; ++i) data[i] = uint8_t(i * 37);
    Channel c;
    c.active = true;
    c.looped = true;
    c.end = at.linear() + 50000;
    c.position = at.linear();
    const bool linear = form == MixForm::Linear || form == MixForm::SurroundLinear;
    const bool interpolating = form == MixForm::Interpolating || form == MixForm::SurroundInterpolating;
    settings().interpolationForm = linear ? InterpolationForm::Linear : InterpolationForm::Ramps;
    c.step = interpolating ? 0xC0000000u : 0x40000001u;
    c.interpolate = interpolating || linear;
    c.interpolationFactor = 3072;
    c.surround = form == MixForm::Surround || form == MixForm::SurroundInterpolating || form == MixForm::SurroundLinear;
    c.mixVolume = 40;
    c.leftVolume = 20;
    c.rightVolume = 30;
    SampleLoop loop;
    loop.loopStartAddress = at.linear();
    loop.loopLength = 50000;
    for (auto _ : state) {
        mixVoice(c, false, stereo, SampleAddressing::Linear, loop);
        benchmark::DoNotOptimize(playerState().mixer.accumulators[0]);
    }
    state.SetItemsProcessed(state.iterations() * kBlockFrames);
}
BENCHMARK(BM_MixBlock)
    ->ArgNames({"stereo", "form"})
    ->Args({1, 0})->Args({1, 1})->Args({1, 2})->Args({1, 3})->Args({1, 4})->Args({1, 5})
    ->Args({0, 0})->Args({0, 1})->Args({0, 4});

// Eight voices of one form over a span of 32 stereo blocks (a half), mixed and clipped into
// 16-bit output as the output cycle does it, at a vector level (0 none, 1 AVX2, 2 AVX-512;
// skipped above the processor's). Steps below 1 for the interpolating forms (the ramps), from
// 1 to 2 bytes for the plain and the linearly interpolated ones.
void BM_MixSpan(benchmark::State& state) {
    const MixForm form = MixForm(state.range(0));
    const vectors::Level level = vectors::Level(state.range(1));
    if (level > vectors::processorLevel()) {
        state.SkipWithError("the processor has no such vectors");
        return;
    }
    testing_support::TestMachine tm;
    allocateMixerTables();
    playerState().mixer.vectorLevel = level;
    settings().amplification = 31;
    settings().outputMode = 1;
    player::Module& module = player::currentModule();
    module.lastChannel = 7;
    module.sampleStorage = player::SampleStorage::Xms;
    buildVolumeTable();
    platform::FarPtr at = tm.machine.heap.allocate(60000);
    uint8_t* data = tm.machine.heap.host(at);
    for (int i = 0; i < 60000; ++i) data[i] = uint8_t(i * 37);
    player::Sample& sample = module.samples[0];
    sample.loopStartAddress = at.linear();
    sample.loopLength = 50000;
    const bool linear = form == MixForm::Linear || form == MixForm::SurroundLinear;
    const bool interpolating = form == MixForm::Interpolating || form == MixForm::SurroundInterpolating;
    settings().interpolationForm = linear ? InterpolationForm::Linear : InterpolationForm::Ramps;
    for (int ch = 0; ch < 8; ++ch) {
        Channel& c = playerState().channels[ch];
        c = Channel{};
        c.active = c.looped = true;
        c.playingSample = 0;
        c.position = at.linear() + 997 * uint32_t(ch);
        c.end = at.linear() + 50000;
        c.step = (interpolating ? 0x30000000u : 0x10000001u) + 0x01350000u * uint32_t(ch);
        c.interpolate = interpolating || linear;
        c.interpolationFactor = (c.step >> 16) * 4096 / 65536;
        c.surround = form == MixForm::Surround || form == MixForm::SurroundInterpolating || form == MixForm::SurroundLinear;
        c.mixVolume = 40;
        c.leftVolume = uint8_t(10 + 5 * ch);
        c.rightVolume = uint8_t(50 - 5 * ch);
    }
    std::vector<int16_t> output(32 * 32);
    for (auto _ : state) {
        mixBlocksClipped(32, playerState().mixer.spanAccumulators, output.data());
        benchmark::DoNotOptimize(output[0]);
    }
    state.SetItemsProcessed(state.iterations() * 32 * kBlockFrames);
}
BENCHMARK(BM_MixSpan)
    ->ArgNames({"form", "level"})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1, 2}});

// One smoothing pass over a stereo half (512 frames) at a vector level.
void BM_SmoothHalf(benchmark::State& state) {
    const vectors::Level level = vectors::Level(state.range(0));
    if (level > vectors::processorLevel()) {
        state.SkipWithError("the processor has no such vectors");
        return;
    }
    std::vector<int16_t> half(1024);
    for (size_t i = 0; i < half.size(); ++i) half[i] = int16_t(i * 7919);
    const int16_t previous[2] = {100, -100};
    for (auto _ : state) {
        smoothHalf(half.data(), int(half.size()), previous, true, 1, level);
        benchmark::DoNotOptimize(half[0]);
    }
    state.SetItemsProcessed(state.iterations() * 512);
}
BENCHMARK(BM_SmoothHalf)->ArgName("level")->Arg(0)->Arg(1)->Arg(2);

// The volume table a load and each amplification build (65 rows), or with fine volume steps
// (modplay's) also the fine table's 4097, which a start builds.
void BM_BuildVolumeTable(benchmark::State& state) {
    testing_support::TestMachine tm;
    allocateMixerTables();
    allocateFineVolumeTable();
    settings().amplification = 28;
    settings().outputMode = 1;
    settings().volumeResolution = state.range(0) != 0 ? VolumeResolution::Fine : VolumeResolution::Whole;
    player::currentModule().lastChannel = 3;
    for (auto _ : state) {
        buildVolumeTable();
        playerState().mixer.fineTableBuiltFor = kNoFineTable;  // built again every time
        readyVolumeRows();
        benchmark::DoNotOptimize(playerState().mixer.rows[256 * 64 + 1]);
    }
}
BENCHMARK(BM_BuildVolumeTable)->ArgName("fine")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Whole songs mixed half after half without the card, with or without the channel taps
// (which meters and scopes read), in whole or fine volume steps.
void renderSong(benchmark::State& state, bool taps, bool fine) {
    const int channels = int(state.range(0));
    PlayerOptions options;
    options.volumeResolution = fine ? VolumeResolution::Fine : VolumeResolution::Whole;
    playback_testing::ScratchDirectory dir("bench_" + std::to_string(channels));
    xm_writer::writeXmFile(playback_testing::demoSong(channels, 4), (dir.path / "SONG.XM").string());
    platform::MachineConfig config = testing_support::TestMachine::defaults();
    config.dataDirectory = dir.path;
    config.soundCard = "sb16";
    testing_support::TestMachine tm(testing_support::TestMachine::quiet(), config);
    initSound();
    uint64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        loadModule("SONG.XM");
        applyPlayerOptions(options);
        playerState().taps.enable(taps);
        frames += bench_support::mixSongHalves(state);
        state.ResumeTiming();
    }
    state.counters["realtime"] = benchmark::Counter(double(frames) / 44100.0, benchmark::Counter::kIsRate);
    state.SetItemsProcessed(int64_t(frames));
}
void BM_RenderSong(benchmark::State& state) { renderSong(state, false, state.range(1) != 0); }
BENCHMARK(BM_RenderSong)
    ->ArgNames({"channels", "fine"})
    ->ArgsProduct({{4, 8, 16, 32}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The taps' cost: against BM_RenderSong of the same channels.
void BM_RenderSongTapped(benchmark::State& state) { renderSong(state, true, false); }
BENCHMARK(BM_RenderSongTapped)->ArgName("channels")->Arg(4)->Arg(8)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);

// The same songs as `modplay -o` plays them: on the virtual card of a headless machine, so
// the card's DMA reads, the port traffic of every interrupt, its delivery and the clock's
// events are counted too (the WAV file is not written).
void BM_RenderSongOnCard(benchmark::State& state) {
    const int channels = int(state.range(0));
    playback_testing::ScratchDirectory dir("bench_card_" + std::to_string(channels));
    xm_writer::writeXmFile(playback_testing::demoSong(channels, 4), (dir.path / "SONG.XM").string());
    platform::MachineConfig config = testing_support::TestMachine::defaults();
    config.dataDirectory = dir.path;
    config.soundCard = "sb16";
    testing_support::TestMachine tm(testing_support::TestMachine::quiet(), config);
    initSound();
    uint64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        loadModule("SONG.XM");
        intro::setShowPlayerOptions();
        const int64_t start = tm.machine.now();
        state.ResumeTiming();
        startPlayback();
        while (!songStopped()) tm.machine.wait(50'000'000);
        state.PauseTiming();
        frames += uint64_t((tm.machine.now() - start) * 44100 / 1'000'000'000);
        stopPlayback();
        state.ResumeTiming();
    }
    state.counters["realtime"] = benchmark::Counter(double(frames) / 44100.0, benchmark::Counter::kIsRate);
    state.SetItemsProcessed(int64_t(frames));
}
BENCHMARK(BM_RenderSongOnCard)->ArgName("channels")->Arg(4)->Arg(8)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);

}  // namespace
