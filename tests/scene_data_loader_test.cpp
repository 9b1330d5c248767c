// The scene data loader: run-length decoding into video memory across read chunks, the
// 64 KB wrap, the end of the coded bytes at the colour table, and the failure flags.
#include "display/scene_data_loader.h"
#include "display/unchained_vga.h"
#include "test_machine.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <vector>

using testing_support::TestMachine;
namespace fs = std::filesystem;

namespace {

// The variable parts of a picture file, which write() lays out after a 128-byte header. The
// defaults pass the loader's checks: version 5, and the marker 12 directly before the 768 colour
// bytes.
struct PcxFile {
    uint8_t version = 5;
    std::vector<uint8_t> coded;
    uint8_t marker = 12;
    std::array<uint8_t, 768> colours{};
};

std::array<uint8_t, 768> testColours() {
    std::array<uint8_t, 768> c{};
    // Starts at 255, so the first table entry becomes 255 >> 2 = 63 once loaded and differs
    // clearly from the 0 of an untouched table.
    for (int i = 0; i < 768; ++i) c[i] = uint8_t(255 - i % 256);
    return c;
}

// Gives each test its own machine and data directory, with the video memory in unchained mode so
// that the four planes can be read one by one.
class SceneDataLoader : public ::testing::Test {
protected:
    void SetUp() override {
        // The process number and the test name keep tests that run at the same time out of each
        // other's files.
        dir_ = fs::temp_directory_path() / ("skv_scene_data_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        auto config = TestMachine::defaults();
        // The directory has to be in the configuration before the machine is built from it,
        // because the loader is later given bare file names.
        config.dataDirectory = dir_;
        machine_.emplace(TestMachine::quiet(), config);
        display::setSceneDataOutputSegment();
        display::unchained::setUnchainedMode();
    }
    void TearDown() override {
        // The machine goes first, so it does not outlive the directory it was set up with.
        machine_.reset();
        fs::remove_all(dir_);
    }

    void write(const std::string& name, const PcxFile& f) {
        std::vector<uint8_t> bytes;
        bytes.reserve(128 + f.coded.size() + 1 + f.colours.size());
        bytes.resize(128, 0);
        bytes[0] = 10;
        bytes[1] = f.version;
        bytes.insert(bytes.end(), f.coded.begin(), f.coded.end());
        bytes.push_back(f.marker);
        bytes.insert(bytes.end(), f.colours.begin(), f.colours.end());
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete before the loader opens it.
        std::ofstream(dir_ / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }

    uint8_t video(uint32_t offset, int plane = 0) const { return machine_->machine.vga.plane(plane, offset); }
    const uint8_t* table() { return machine_->machine.heap.host(display::scenePaletteTable()); }

    fs::path dir_;
    std::optional<TestMachine> machine_;
};

}  // namespace

TEST_F(SceneDataLoader, DecodesRunsIntoEveryPlaneAndLoadsTheColourTable) {
    PcxFile f;
    // A byte with both top bits set is a count, with the number in its low six bits. 0xC8 as a
    // colour therefore needs a run of one, 0xC1 0xC8, while 0xBF is the highest value that can
    // stand alone. After the count of 0 the 9 still appears once.
    f.coded = {0x05, 0xC3, 0x07, 0xC0, 0x09, 0xC1, 0xC8, 0xBF};  // 5, run 3x7, empty run, 9, 0xC8, 0xBF
    f.colours = testColours();
    write("skv.d04", f);
    uint32_t freeBefore = machine_->machine.heap.totalFree();
    display::loadScenePicture("skv.d04");
    EXPECT_FALSE(display::sceneLoadFailed());
    const std::vector<uint8_t> expected = {0x05, 0x07, 0x07, 0x07, 0x09, 0xC8, 0xBF, 0x00};
    for (int p = 0; p < 4; ++p)
        for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(video(uint32_t(i), p), expected[i]) << p << " " << i;
    EXPECT_EQ(display::sceneOutputOffset(), 7);  // nothing from the marker or the colour table
    // The DAC takes 6 bits per colour part, so the file's 0..255 are stored as 0..63.
    for (int i = 0; i < 768; ++i) ASSERT_EQ(table()[i], f.colours[i] >> 2) << i;
    EXPECT_EQ(machine_->machine.heap.totalFree(), freeBefore);  // the read buffer is given back

    display::setDacBlock(display::scenePaletteTable());
    const auto& dac = machine_->machine.vga.dac().colours();
    for (int i = 0; i < 768; ++i) ASSERT_EQ(dac[i], f.colours[i] >> 2) << i;
}

// The count and its data byte arrive in different reads, so a pending run has to survive the
// refill of the buffer. 0xC5 must still write 0x22 five times, followed by the plain 0x33.
TEST_F(SceneDataLoader, RunSplitAcrossTwoChunks) {
    PcxFile f;
    f.coded.assign(display::kSceneReadChunk - 1, 0x11);  // the first chunk ends with the count byte
    f.coded.push_back(0xC5);
    f.coded.push_back(0x22);  // first byte of the second chunk: the run's data
    f.coded.push_back(0x33);
    write("skv.d04", f);
    display::loadScenePicture("skv.d04");
    EXPECT_FALSE(display::sceneLoadFailed());
    uint32_t at = display::kSceneReadChunk - 1;
    EXPECT_EQ(video(at - 1), 0x11);
    for (uint32_t k = 0; k < 5; ++k) EXPECT_EQ(video(at + k, 3), 0x22) << k;
    EXPECT_EQ(video(at + 5), 0x33);
    EXPECT_EQ(display::sceneOutputOffset(), uint16_t(at + 6));
}

TEST_F(SceneDataLoader, StreamLongerThanTheWindowWrapsToTheStart) {
    PcxFile f;
    f.coded = {0xFF, 0x0B};  // 63 bytes of 0x0B, later partly overwritten
    // Each pair writes 63 bytes, the largest run that six bits can count.
    for (int r = 1; r < 1041; ++r) f.coded.insert(f.coded.end(), {0xFF, 0x0A});
    write("skv.d04", f);
    display::loadScenePicture("skv.d04");
    // 1041 * 63 = 65583 bytes: offsets 0..46 written twice.
    EXPECT_EQ(display::sceneOutputOffset(), 47);
    EXPECT_EQ(video(0), 0x0A);
    EXPECT_EQ(video(46), 0x0A);
    // The first run filled offsets 0 to 62. The end of the stream came round and replaced 0 to 46,
    // so from 47 on the first run's value is still there.
    EXPECT_EQ(video(47), 0x0B);
    EXPECT_EQ(video(62), 0x0B);
    EXPECT_EQ(video(65535), 0x0A);
}

// The coded bytes end at the marker, wherever a run stands. The two plain bytes are written, the
// open run of four is dropped, and this does not count as a failure.
TEST_F(SceneDataLoader, CountByteBeforeTheColourTableWritesNothing) {
    PcxFile f;
    f.coded = {0x01, 0x02, 0xC4};  // the run's data byte would be the marker
    f.colours = testColours();
    write("skv.d04", f);
    display::loadScenePicture("skv.d04");
    EXPECT_FALSE(display::sceneLoadFailed());
    EXPECT_EQ(display::sceneOutputOffset(), 2);
    EXPECT_EQ(video(2), 0);
}

TEST_F(SceneDataLoader, FailuresSetTheFlag) {
    struct Case {
        const char* what;
        // The two flags at the end of a row tell how far the loader gets. The version is checked
        // before decoding, but the marker after it, so a wrong marker leaves the picture in video
        // memory and the colour table empty.
        uint8_t version, marker;
        size_t codedBytes;  // 0: a file too short for the colour table
        bool decoded, coloursLoaded;
    };
    const Case cases[] = {
        {"version 4", 4, 12, 100, false, false},
        {"marker not 12", 5, 13, 100, true, false},
        {"too short", 5, 12, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs fresh video memory and an empty colour table. Tearing down first keeps
        // the calls paired with those the test framework makes before and after the test body.
        TearDown();
        SetUp();
        PcxFile f;
        f.version = c.version;
        f.marker = c.marker;
        f.coded.assign(c.codedBytes, 0x2A);
        f.colours = testColours();
        write("skv.d04", f);
        // With no coded bytes the file has 128 + 1 + 768 bytes. Cutting it to 896 makes it one
        // byte too short for header, marker and colours.
        if (c.codedBytes == 0) fs::resize_file(dir_ / "skv.d04", 128 + 768);
        uint32_t freeBefore = machine_->machine.heap.totalFree();
        display::loadScenePicture("skv.d04");
        EXPECT_TRUE(display::sceneLoadFailed());
        EXPECT_EQ(video(0, 2), c.decoded ? 0x2A : 0);
        EXPECT_EQ(table()[0], c.coloursLoaded ? 63 : 0);
        // The read buffer has to be given back on the failure paths too.
        EXPECT_EQ(machine_->machine.heap.totalFree(), freeBefore);
    }
}

TEST_F(SceneDataLoader, MissingFileLeavesEverythingAndGivesABlackPalette) {
    // A known value in video memory shows that a failed open writes nothing over the previous
    // picture.
    machine_->machine.vga.write(0, 0x5A);
    display::loadScenePicture("skv.d04");
    EXPECT_TRUE(display::sceneLoadFailed());
    EXPECT_EQ(video(0), 0x5A);
    // The table is still zero after the failure, so sending it to the DAC is possible and turns
    // every colour black.
    display::setDacBlock(display::scenePaletteTable());
    for (uint8_t c : machine_->machine.vga.dac().colours()) ASSERT_EQ(c, 0);
}

// The file's name is exactly 79 characters long. Asking for it with four more succeeds because the
// loader drops what exceeds that length.
TEST_F(SceneDataLoader, NameIsCutAfterSeventyNineCharacters) {
    std::string name(79, 'n');
    PcxFile f;
    f.coded = {0x44};
    write(name, f);
    display::loadScenePicture(name + "tail");
    EXPECT_FALSE(display::sceneLoadFailed());
    EXPECT_EQ(video(0), 0x44);
}

// Runs on the data file that comes with the build instead of a generated one, so it checks that
// the file meets the loader's format and really contains pictures.
TEST(SceneDataFile, TheShowsFileHoldsTheCubesPictures) {
    TestMachine t;  // the build's data directory
    std::ifstream in(fs::path(SKV_DATA_DIR) / "skv.d04", std::ios::binary);
    std::vector<uint8_t> head(128);
    in.read(reinterpret_cast<char*>(head.data()), 128);
    EXPECT_EQ(head[0], 10);
    EXPECT_EQ(head[1], 5);  // version
    EXPECT_EQ(head[2], 1);  // run-length coded
    EXPECT_EQ(head[3], 8);  // bits per pixel
    display::setSceneDataOutputSegment();
    display::unchained::setUnchainedMode();
    display::loadScenePicture("skv.d04");
    ASSERT_FALSE(display::sceneLoadFailed());
    EXPECT_EQ(display::sceneOutputOffset(), 64000);  // one 320x200 picture
    auto& vga = t.machine.vga;
    std::set<uint8_t> textureColours, backgroundColours;
    // Decoding writes the same bytes to all four planes, so reading one of them is enough.
    // Counting distinct values tells a real picture from a blank or evenly filled area.
    for (uint32_t i = 0; i < 20480; ++i) textureColours.insert(vga.plane(1, i));
    for (uint32_t i = 42000; i < 58000; ++i) backgroundColours.insert(vga.plane(1, i));
    EXPECT_GT(textureColours.size(), 60u);
    EXPECT_GT(backgroundColours.size(), 40u);
    const uint8_t* table = t.machine.heap.host(display::scenePaletteTable());
    // Entries have three bytes, so colour 1 is at 3 to 5. Each part is at most 63, which makes 189
    // the largest possible sum.
    EXPECT_GT(table[3] + table[4] + table[5], 30);  // the plain faces' colour 1 shows
}
