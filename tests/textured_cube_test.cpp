// The textured cube: its geometry at known angles, the depth sort, the straight-on first
// frame, and the scene's run from set-up to the mode 13h it leaves behind.
#include "display/scene_data_loader.h"
#include "display/sine_table.h"
#include "display/tick_timer.h"
#include "display/unchained_vga.h"
#include "platform/machine/vga.h"
#include "scenes/scenes.h"
#include "scenes/textured_cube.h"
#include "test_machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

using testing_support::TestMachine;
namespace cube = scenes::textured_cube;

TEST(TexturedCube, StraightOnAtAngleZero) {
    display::buildStartupSineTable();
    cube::Frame frame;
    cube::transform({}, frame);
    ASSERT_EQ(frame.faces, 6);
    // Face 0 (z = -200) is nearest, face 3 (z = +200) farthest.
    EXPECT_EQ(frame.records[0].depth, 500);
    EXPECT_EQ(frame.records[3].depth, 900);
    EXPECT_EQ(frame.records[1].depth, 700);
    const auto& p = frame.points[0];  // vertices 0, 2, 6, 4
    EXPECT_EQ(p[0].screenX, 109);  // -200 * 128 / 500 truncates to -51
    EXPECT_EQ(p[0].screenY, 49);
    EXPECT_EQ(p[1].screenY, 151);
    EXPECT_EQ(p[2].screenX, 211);
    EXPECT_EQ(p[3].screenY, 49);
    cube::sortFaces(frame.records.data(), 0, 5);
    EXPECT_EQ(frame.records[0].face, 3);
    EXPECT_EQ(frame.records[5].face, 0);
}

TEST(TexturedCube, EveryAngleKeepsTheCubeOnScreenInFrontOfTheCamera) {
    display::buildStartupSineTable();
    cube::Frame frame;
    for (uint16_t a = 0; a < 120; a += 2)
        for (uint16_t b = 0; b < 120; b += 3)
            for (uint16_t c = 0; c < 120; c += 7) {
                cube::transform({a, b, c}, frame);
                for (int f = 0; f < 6; ++f) {
                    ASSERT_GE(frame.records[f].depth, 353);
                    for (const auto& v : frame.points[f]) {
                        ASSERT_LE(std::abs(v.screenX - 160), 73);
                        ASSERT_LE(std::abs(v.screenY - 100), 73);
                    }
                }
                cube::sortFaces(frame.records.data(), 0, 5);
                for (int r = 1; r < 6; ++r) ASSERT_GE(frame.records[r - 1].depth, frame.records[r].depth);
            }
}

TEST(TexturedCube, AnglesWrapAtOneTurn) {
    cube::Angles angles{116, 118, 117};
    cube::advance(angles);
    EXPECT_EQ(angles.a, 118);
    EXPECT_EQ(angles.b, 119);
    cube::advance(angles);
    EXPECT_EQ(angles.a, 0);
    EXPECT_EQ(angles.b, 0);
    EXPECT_EQ(angles.c, 119);
    cube::advance(angles);
    EXPECT_EQ(angles.c, 0);
}

TEST(TexturedCube, SortPutsTheFarthestFirst) {
    std::vector<cube::FaceRecord> records = {{700, 0}, {900, 1}, {500, 2}, {700, 3}, {65535, 4}, {353, 5}};
    cube::sortFaces(records.data(), 0, 5);
    std::vector<uint16_t> depths;
    for (auto& r : records) depths.push_back(r.depth);
    EXPECT_EQ(depths, (std::vector<uint16_t>{65535, 900, 700, 700, 500, 353}));
}

TEST(TexturedCube, AtAngleZeroOnlyFaceZeroShowsItsTextureUpright) {
    TestMachine t;
    display::buildStartupSineTable();
    display::unchained::drawPage() = 0;
    display::unchained::setUnchainedMode();
    // Texture 0 tells rows and columns apart; every other face would show 200 or colour 1.
    std::vector<uint8_t> block(320 * 64, 200);
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 64; ++c) block[r * 320 + c] = uint8_t(2 + (r / 16) * 4 + c / 16);
    std::array<scenes::Texture, 5> textures;
    for (int k = 0; k < 5; ++k) textures[k] = {block.data(), uint16_t(64 * k), 10, 10};
    cube::drawObject({}, textures);
    auto pixel = [&](int x, int y) { return t.machine.vga.plane(x & 3, uint32_t(80 * y + (x >> 2))); };
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            bool inside = x >= 109 && x < 211 && y > 49 && y <= 151;
            ASSERT_EQ(pixel(x, y) != 0, inside) << x << "," << y;
        }
    // Rows run down the screen from vertex 0 and columns to the right.
    EXPECT_EQ(pixel(112, 53), 2);
    EXPECT_EQ(pixel(207, 53), 2 + 3);
    EXPECT_EQ(pixel(112, 149), 2 + 12);
    EXPECT_EQ(pixel(207, 149), 2 + 15);
}

namespace {

int64_t runScene(TestMachine& t) {
    display::buildStartupSineTable();
    display::setSceneDataOutputSegment();
    int64_t start = t.machine.now();
    t.run([] { scenes::texturedCube(); });
    return t.machine.now() - start;
}

}  // namespace

TEST(TexturedCube, SceneRunsItsLengthAndLeavesModeThirteen) {
    TestMachine t;
    platform::FarPtr systemTimer = t.machine.cpu.vector(8);
    display::setSceneDataOutputSegment();  // the palette table's block comes first
    uint32_t freeBefore = t.machine.heap.totalFree();
    int64_t took = runScene(t);
    EXPECT_FALSE(display::sceneLoadFailed());
    EXPECT_NEAR(double(took) / 1e9, 3501.0 / 256, 0.03);
    EXPECT_TRUE(t.machine.vga.graphicsMode());
    EXPECT_EQ(t.machine.vga.sequencer(4), 0x0E);  // chain-4 again
    EXPECT_EQ(t.machine.vga.dac().colours(), platform::vgaDefaultPalette());
    EXPECT_EQ(t.machine.heap.totalFree(), freeBefore);
    EXPECT_EQ(t.machine.cpu.vector(8), systemTimer);
    // The scene's palette, kept by the loader: index 1 is a colour, not black.
    const uint8_t* table = t.machine.heap.host(display::scenePaletteTable());
    EXPECT_GT(table[3] + table[4] + table[5], 0);
}

TEST(TexturedCube, MissingDataFileRunsInBlack) {
    auto dir = std::filesystem::temp_directory_path() / ("skv_cube_empty_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto config = TestMachine::defaults();
    config.dataDirectory = dir;
    auto options = TestMachine::quiet();
    options.keys = platform::parseKeyScript("space@0.5");
    TestMachine t(options, config);
    int64_t took = runScene(t);
    std::filesystem::remove_all(dir);
    EXPECT_TRUE(display::sceneLoadFailed());
    EXPECT_LT(took, int64_t(0.52e9));  // the key ends the program after that frame
    for (uint8_t c : t.machine.vga.dac().colours()) ASSERT_EQ(c, 0);
    EXPECT_FALSE(t.machine.vga.sequencer(4) & 0x08);  // still unchained when the key ended it
}
