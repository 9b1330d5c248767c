// One frame's drawing of the shaded cube (in its fire phase), the Julia fractal, the line
// trails and the starfield, without the copy to the screen, and the fractal's image.
// Targets: under 1 ms a frame, under 100 ms the image.
#include "scenes/julia_fractal.h"
#include "scenes/line_trails.h"
#include "scenes/shaded_cube.h"
#include "scenes/starfield.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

void BM_ShadedCubeFireFrame(benchmark::State& state) {
    namespace cube = scenes::shaded_cube;
    std::vector<uint8_t> frame(64000, 0);
    cube::Motion motion;
    cube::EdgeTable edges;
    display::TickCounter ticks;
    for (auto _ : state) {
        ticks.frameTicks = 4;
        ticks.sceneTicks = 3000;
        cube::update(motion, ticks);
        cube::drawFaces(frame.data(), edges, motion);
        cube::smear(frame.data());
        benchmark::DoNotOptimize(frame.data());
    }
}
BENCHMARK(BM_ShadedCubeFireFrame);

void BM_JuliaFractalImage(benchmark::State& state) {
    namespace fractal = scenes::julia_fractal;
    std::vector<uint8_t> frame(64000, 0);
    for (auto _ : state) {
        fractal::computeImage(frame.data(), fractal::escapeBound());
        benchmark::DoNotOptimize(frame.data());
    }
    state.SetLabel("target 100 ms");
}
BENCHMARK(BM_JuliaFractalImage)->Unit(benchmark::kMillisecond);

void BM_JuliaFractalFrame(benchmark::State& state) {
    namespace fractal = scenes::julia_fractal;
    std::vector<uint8_t> frame(64000, 0);
    fractal::computeImage(frame.data(), fractal::escapeBound());
    for (auto _ : state) {
        fractal::cycleColours(frame.data());
        std::memset(frame.data(), 0, 320);
        std::memset(frame.data() + 64000 - 3200, 0, 3200);
        benchmark::DoNotOptimize(frame.data());
    }
}
BENCHMARK(BM_JuliaFractalFrame);

void BM_LineTrailsFrame(benchmark::State& state) {
    namespace trails = scenes::line_trails;
    std::vector<uint8_t> frame(64000, 0);
    int16_t swing = 0;
    for (auto _ : state) {
        swing = int16_t((swing + 7) % 90);
        const int16_t x1 = int16_t(70 + swing), y1 = int16_t(10 + swing), x2 = int16_t(250 - swing), y2 = int16_t(190 - swing);
        trails::drawLine(frame.data(), 160, 100, x1, y1, trails::kLineColour);
        trails::drawLine(frame.data(), 160, 100, int16_t(x1 + 50), y1, trails::kLineColour);
        trails::drawLine(frame.data(), 160, 100, x2, y2, trails::kLineColour);
        trails::drawLine(frame.data(), x1, y1, int16_t(x1 + 50), y1, trails::kLineColour);
        trails::drawLine(frame.data(), x1, y1, x2, y2, trails::kLineColour);
        trails::drawLine(frame.data(), int16_t(x1 + 50), y1, x2, y2, trails::kLineColour);
        trails::fade(frame.data());
        benchmark::DoNotOptimize(frame.data());
    }
}
BENCHMARK(BM_LineTrailsFrame);

void BM_StarfieldFrame(benchmark::State& state) {
    namespace sf = scenes::starfield;
    std::vector<uint8_t> frame(64000, 0);
    std::vector<sf::Star> stars(sf::kStars);
    for (int i = 0; i < sf::kStars; ++i) stars[i] = {int16_t(i * 37 % 319), int16_t(i * 53 % 199), int16_t(100 + i % 256)};
    for (auto _ : state) {
        std::memset(frame.data(), 0, frame.size());
        sf::drawTextBlock(frame.data(), sf::textBlock(2), 100, -60);
        // No ticks pass, so no star is reborn and the shared random stream is not needed.
        sf::drawAndMoveStars(frame.data(), stars, 31, 0);
        benchmark::DoNotOptimize(frame.data());
    }
}
BENCHMARK(BM_StarfieldFrame);

}  // namespace
