// One frame's drawing of the Lissajous dots, the sine fire, the two swirls, the square burst
// and the tumbling dot cube (without the copy to the screen). Target: under 1 ms each.
#include "scenes/blurred_swirls_and_squares.h"
#include "scenes/lissajous_dots.h"
#include "scenes/sine_fire.h"
#include "scenes/tumbling_dot_cube.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

void BM_LissajousDotsFrame(benchmark::State& state) {
    namespace dots = scenes::lissajous_dots;
    std::vector<uint8_t> frame(64000);
    std::vector<dots::Dot> list(dots::kDots);
    for (int k = 0; k < dots::kDots; ++k) list[k] = {0, 0, k * 0.11, k * 0.09};
    for (auto _ : state) {
        std::memset(frame.data(), 0, frame.size());
        dots::drawDots(frame.data(), list.data(), 2);
        benchmark::DoNotOptimize(frame.data());
    }
}
BENCHMARK(BM_LissajousDotsFrame);

void BM_SineFireFrame(benchmark::State& state) {
    namespace fire = scenes::sine_fire;
    std::vector<uint8_t> field(fire::kFieldSize), curve(320);
    const fire::WaveTables tables = fire::buildWaveTables();
    fire::WavePhases phases;
    for (auto _ : state) {
        fire::seedRows(field.data());
        fire::drawLine(field.data(), curve.data(), tables, phases);
        fire::rise(field.data());
        fire::clearBottomRows(field.data());
        benchmark::DoNotOptimize(field.data());
    }
}
BENCHMARK(BM_SineFireFrame);

void swirlFrame(benchmark::State& state, bool second) {
    namespace swirls = scenes::blurred_swirls;
    std::vector<uint8_t> frame(64000);
    std::vector<swirls::Particle> particles(swirls::kParticles);
    for (int i = 0; i < swirls::kParticles; ++i) particles[i] = {int16_t(i % 57), 1, i * 0.05, 0};
    for (auto _ : state) {
        swirls::drawParticles(frame.data(), particles.data(), second);
        second ? swirls::blurRowsDownwards(frame.data()) : swirls::blurRowsUpwards(frame.data());
        benchmark::DoNotOptimize(frame.data());
    }
}
void BM_FirstSwirlFrame(benchmark::State& state) { swirlFrame(state, false); }
void BM_SecondSwirlFrame(benchmark::State& state) { swirlFrame(state, true); }
BENCHMARK(BM_FirstSwirlFrame);
BENCHMARK(BM_SecondSwirlFrame);

void BM_SquareBurstFrame(benchmark::State& state) {
    namespace swirls = scenes::blurred_swirls;
    std::vector<uint8_t> block(swirls::kBurstBlockSize);
    std::vector<swirls::BurstSquare> squares(swirls::kSquares);
    for (int k = 0; k < swirls::kSquares; ++k) squares[k] = {0, 0, 1 + k * 0.2, k * 0.1};
    for (auto _ : state) {
        swirls::drawBurstSquares(block.data(), squares.data(), 2);
        swirls::blurBurst(block.data());
        benchmark::DoNotOptimize(block.data());
    }
}
BENCHMARK(BM_SquareBurstFrame);

void BM_TumblingDotCubeFrame(benchmark::State& state) {
    namespace cube = scenes::dot_cube;
    std::vector<uint8_t> frame(64000);
    std::vector<int16_t> wobble(cube::kWobbleEntries);
    std::vector<cube::Point> points(cube::kPoints);
    std::vector<cube::ScreenPoint> screen(cube::kPoints);
    cube::fillWobbleTable(wobble.data());
    cube::buildGrid(points.data());
    cube::Motion motion;
    motion.depthOffset = -460;
    for (auto _ : state) {
        cube::rotate(points.data(), cube::rotationSteps(4));  // a frame of about 3.7 ticks at 70 Hz
        cube::project(points.data(), screen.data(), motion, wobble.data(), true);
        cube::plot(frame.data(), screen.data());
        benchmark::DoNotOptimize(frame.data());
    }
}
BENCHMARK(BM_TumblingDotCubeFrame);

}  // namespace
