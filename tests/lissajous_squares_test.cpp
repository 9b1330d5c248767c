// The Lissajous squares' first frame, worked out from the scene's rules: set 3 moved by one
// step, four edges per square in the hue ramp's colours, later squares on top.
#include "frame_recorder.h"
#include "scenes/scenes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

TEST(LissajousSquares, FirstFrameDrawsSetThreeOneStepOn) {
    std::vector<uint8_t> expected(64000, 0);
    for (int k = 0; k < 55; ++k) {
        double a = 1 + k * 0.2 + 0.2, b = k * 0.1 + 0.1;
        int row = int(std::round(std::cos(a) * 65)) + 75;
        int column = int(std::round(std::sin(b) * 70)) + 140;
        int size = k + 5;
        // 32 + k / 2.4 rounded, the exact halves (k = 6, 18, ...) down: floor((10k + 11) / 24).
        auto colour = uint8_t(32 + (10 * k + 11) / 24);
        for (int c = column; c <= column + size; ++c) expected[320 * row + c] = colour;
        for (int r = row; r <= row + size; ++r) expected[320 * r + column + size] = colour;
        for (int c = column; c <= column + size; ++c) expected[320 * (row + size) + c] = colour;
        for (int r = row; r <= row + size; ++r) expected[320 * r + column] = colour;
    }
    testing_support::RecordedMachine m;
    std::optional<std::vector<uint8_t>> first;
    m.host.check = [&](const uint8_t* screen, const testing_support::FrameRecorder::Counts&) {
        if (!first && std::any_of(screen, screen + 64000, [](uint8_t b) { return b != 0; }))
            first.emplace(screen, screen + 64000);
    };
    scenes::lissajousSquares();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(*first, expected);
}
