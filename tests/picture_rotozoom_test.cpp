// The picture rotozoom: the mapping of one frame, its edges on the screen, and the scene's
// set-up, first frame and length.
#include "display/display_access.h"
#include "display/picture_decoder.h"
#include "display/picture_store.h"
#include "display/shared_palette.h"
#include "display/tick_timer.h"
#include "scenes/picture_rotozoom.h"
#include "scenes/scenes.h"
#include "test_machine.h"

#include <gtest/gtest.h>

#include <cmath>

using scenes::RotozoomMotion;
using testing_support::TestMachine;

namespace {

struct Source {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(64000);
    uint16_t rows[200];
    Source() {
        // No zeros inside the picture, so a 0 on the screen always means "outside".
        for (int i = 0; i < 64000; ++i) pixels[i] = uint8_t(1 + (i % 320 + 3 * (i / 320)) % 255);
        for (int r = 0; r < 200; ++r) rows[r] = uint16_t(320 * r);
    }
};

std::vector<uint8_t> videoWindow(TestMachine& t) {
    std::vector<uint8_t> v(65536);
    for (uint32_t i = 0; i < 65536; ++i) v[i] = t.machine.vga.read(uint16_t(i));
    return v;
}

void fillVideoWindow(TestMachine& t, uint8_t value) {
    for (uint32_t i = 0; i < 65536; ++i) t.machine.vga.write(uint16_t(i), value);
}

// The screen a frame should give, straight from the sampling formula.
std::vector<uint8_t> expectedScreen(const std::vector<uint8_t>& source, double zoom, double angle, uint8_t edge) {
    int64_t s = std::llrint(std::sin(angle) * 65536 * zoom), c = std::llrint(std::cos(angle) * 65536 * zoom);
    int64_t x0 = 160 * 65536 - 100 * (c + s), y0 = 100 * 65536 - 100 * (c - s);
    std::vector<uint8_t> screen(64000, edge);
    for (int i = 0; i < 200; ++i)
        for (int j = 0; j < 320; ++j) {
            int64_t at = 60 + 320 * i + j;
            if (at >= 64000) continue;
            int64_t u = (x0 + i * s + j * c) >> 16, v = (y0 + i * c - j * s) >> 16;
            screen[at] = (u >= 0 && u < 320 && v >= 0 && v < 200) ? source[size_t(320 * v + u)] : 0;
        }
    return screen;
}

platform::HeadlessHost::Options withKeys(const std::string& keys) {
    auto o = TestMachine::quiet();
    o.keys = platform::parseKeyScript(keys);
    return o;
}

}  // namespace

TEST(PictureRotozoom, UnturnedFullSizeFrameShowsThePictureInPlace) {
    TestMachine t;
    t.machine.vga.setMode(platform::video_mode::kGraphics);
    fillVideoWindow(t, 0xEE);
    Source src;
    scenes::drawRotozoomFrame(src.pixels.data(), src.rows, scenes::rotozoomCoefficients(1.0, 0.0));
    auto v = videoWindow(t);
    for (int k = 0; k < 60; ++k) ASSERT_EQ(v[k], 0xEE) << k;              // never written
    for (int k = 64000; k < 65536; ++k) ASSERT_EQ(v[k], 0xEE) << k;       // outputs past the screen dropped
    for (int row = 0; row < 200; ++row) {
        for (int col = 60; col < 320; ++col) ASSERT_EQ(v[320 * row + col], src.pixels[320 * row + col]) << row << "," << col;
        if (row == 0) continue;
        for (int col = 0; col < 60; ++col) ASSERT_EQ(v[320 * row + col], 0) << row << "," << col;
    }
}

TEST(PictureRotozoom, FramesFollowTheSamplingFormula) {
    TestMachine t;
    t.machine.vga.setMode(platform::video_mode::kGraphics);
    Source src;
    // Start values, a zoom below 1 (samples outside on every side), half and quarter turns.
    const double cases[][2] = {{3.3, 0.039269875}, {0.843, -12.06}, {0.5, 3.14159}, {1.7, 1.5707963}, {2.0, -2.5}};
    for (const auto& c : cases) {
        scenes::drawRotozoomFrame(src.pixels.data(), src.rows, scenes::rotozoomCoefficients(c[0], c[1]));
        auto v = videoWindow(t);
        auto expected = expectedScreen(src.pixels, c[0], c[1], 0);
        for (int k = 60; k < 64000; ++k) ASSERT_EQ(v[k], expected[k]) << c[0] << " " << c[1] << " at " << k;
    }
    // Rounding of the coefficients: to nearest, ties to even.
    EXPECT_EQ(scenes::rotozoomCoefficients(2.5 / 65536, 3.14159265358979323846 / 2).s, 2);
    EXPECT_EQ(scenes::rotozoomCoefficients(3.5 / 65536, 0).c, 4);
}

TEST(PictureRotozoom, KeyDuringSetUpIsSeenBeforeAnythingIsDrawn) {
    TestMachine t;
    display::pictureStoreStartUp();
    display::setVideoMode(0x13);
    display::storePicture("intro01.d01", 1);
    t.machine.keyboard.push(0x3920);
    EXPECT_EQ(t.run([] { scenes::pictureRotozoom(1); }), 0);
    auto v = videoWindow(t);
    EXPECT_TRUE(std::all_of(v.begin(), v.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(t.machine.now(), 0);
    display::tickTimer().stop();
}

TEST(PictureRotozoom, FirstFrameUsesTheStartValues) {
    // The key arrives after the first frame: the screen then holds exactly that frame.
    TestMachine t(withKeys("space@0.005"));
    display::pictureStoreStartUp();
    display::setVideoMode(0x13);
    display::storePicture("intro03.d03", 3);
    platform::FarPtr block;
    display::decodePicture("intro03.d03", block, 0);
    const uint8_t* p = t.machine.heap.host(block);
    std::vector<uint8_t> picture(p, p + 64000);
    EXPECT_EQ(t.run([] { scenes::pictureRotozoom(3); }), 0);
    std::vector<uint8_t> screen(64000);
    t.machine.vga.scanOut(screen.data());
    EXPECT_EQ(screen, expectedScreen(picture, RotozoomMotion::kStartZoom, RotozoomMotion::kStartAngle, 0));
    // The picture's colours are on.
    auto& dac = t.machine.vga.dac().colours();
    EXPECT_TRUE(std::equal(dac.begin(), dac.end(), display::sharedPalette().begin()));
    display::tickTimer().stop();
}

TEST(PictureRotozoom, RunsItsTicksAndGivesEverythingBack) {
    TestMachine t;
    display::pictureStoreStartUp();
    display::setVideoMode(0x13);
    platform::FarPtr timer = t.machine.cpu.vector(8);
    uint32_t heapBefore = t.machine.heap.totalFree();
    display::storePicture("intro02.d02", 2);
    scenes::pictureRotozoom(2);
    double seconds = double(t.machine.now()) / 1e9;
    EXPECT_GT(seconds, 4310.0 / 256);
    EXPECT_LT(seconds, 4311.0 / 256 + 1.0 / 70 + 0.001);
    EXPECT_EQ(display::pictureHolder(2), display::PictureHolder::Empty);
    EXPECT_EQ(t.machine.xms.handlesInUse(), 0);
    EXPECT_EQ(t.machine.heap.totalFree(), heapBefore);
    EXPECT_EQ(t.machine.cpu.vector(8), timer);
}
