// The fuzzers' findings, once fixed, replayed (see tests/data/fuzz/README.md): every file in
// tests/data/fuzz/TARGET/ is run as the target TARGET (fuzz/TARGET.cpp) runs an input, on a
// fresh machine, and must end as it should. A module's name says what its load must give:
// "NAME.loads" a Module that is safe to play, "NAME.error-N" the player's error number N;
// for the playing target what loaded is then played for two seconds of virtual time. The picture and scene data files must end
// without a fault (AddressSanitizer watches the buffers in the sanitizer build).
#include "display/picture_decoder.h"
#include "display/scene_data_loader.h"
#include "display/unchained_vga.h"
#include "module_checks.h"
#include "module_play_settings.h"
#include "player/loading/load_driver.h"
#include "player/loading/module.h"
#include "player/playback/player_control.h"
#include "test_machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using testing_support::TestMachine;

const std::filesystem::path kFindings = std::filesystem::path(SKV_SOURCE_DIR) / "tests/data/fuzz";

struct Finding {
    std::string target;
    std::filesystem::path path;
};

std::vector<Finding> findings() {
    std::vector<Finding> all;
    std::error_code e;
    for (const auto& target : std::filesystem::directory_iterator(kFindings, e)) {
        if (!target.is_directory()) continue;
        for (const auto& file : std::filesystem::directory_iterator(target.path()))
            if (file.is_regular_file()) all.push_back({target.path().filename().string(), file.path()});
    }
    std::sort(all.begin(), all.end(), [](const Finding& a, const Finding& b) { return a.path < b.path; });
    return all;
}

std::vector<uint8_t> bytesOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The result a module's name asks for: the error number, 0 for a load; none when unnamed.
std::optional<uint16_t> expectedError(const std::filesystem::path& path) {
    const std::string ext = path.extension().string();
    if (ext == ".loads") return 0;
    if (ext.rfind(".error-", 0) == 0) return uint16_t(std::stoi(ext.substr(7)));
    return std::nullopt;
}

struct ScratchFile {
    std::filesystem::path directory;
    ScratchFile(const std::string& name, const std::vector<uint8_t>& bytes)
        : directory(std::filesystem::temp_directory_path() / ("skv_fuzz_replay_" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(directory);
        std::ofstream(directory / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    }
    ~ScratchFile() {
        std::error_code e;
        std::filesystem::remove_all(directory, e);
    }
};

// As fuzz/module_load_fuzz.cpp plays a module, for two seconds instead of ten.
void playAsTheFuzzerDoes(size_t size) {
    fuzzing::startPlaybackForInput(size);
    platform::pc().wait(2'000'000'000);
}

// A module as the load targets and the playing target take it: the name, the card and the
// memory as they choose them.
void replayModule(const Finding& f) {
    const std::vector<uint8_t> bytes = bytesOf(f.path);
    const size_t size = bytes.size();
    const bool playing = f.target == "module_load_fuzz";
    std::string name = f.target == "fuzz_load_xm"    ? "FUZZ.XM"
                       : f.target == "fuzz_load_s3m" ? "FUZZ.S3M"
                       : f.target == "fuzz_load_mod" ? "FUZZ.MOD"
                       : size && (bytes.back() & 1)  ? "FUZZ.MOD"
                                                     : "FUZZ.XM";
    ScratchFile file(name, bytes);
    platform::MachineConfig config;
    config.dataDirectory = file.directory;
    config.extendedKilobytes = 2048;
    config.expandedKilobytes = playing && size % 3 == 0 ? 0 : 512;
    config.soundCard = playing && size % 6 == 5 ? "sbpro" : "sb16";
    TestMachine t(TestMachine::quiet(), config);
    const uint32_t freeBefore = t.machine.heap.totalFree();
    playback::initSound();
    ASSERT_EQ(player::playerError(), player::LoadError::None);
    playback::loadModule(name);
    const uint16_t error = player::playerError().number();
    if (auto want = expectedError(f.path)) {
        EXPECT_EQ(error, *want);
    }
    if (error == 0) {
        EXPECT_TRUE(player::moduleLoaded());
        EXPECT_EQ(testing_support::checkUsableModule(), "");
        if (playing) playAsTheFuzzerDoes(size);
    } else {
        EXPECT_FALSE(player::moduleLoaded());
    }
    playback::stopPlayback();
    playback::removeSound();
    player::releaseModule();
    EXPECT_EQ(t.machine.heap.totalFree(), freeBefore);
    EXPECT_EQ(t.machine.xms.handlesInUse(), 0u);
    EXPECT_EQ(t.machine.ems.handlesInUse(), 0u);
}

class BytesSource : public display::PictureSource {
public:
    explicit BytesSource(const std::vector<uint8_t>& bytes) : bytes_(bytes), at_(std::min<size_t>(13, bytes.size())) {}
    uint32_t read(uint8_t* destination, uint32_t count) override {
        size_t n = std::min<size_t>(count, bytes_.size() - at_);
        std::memcpy(destination, bytes_.data() + at_, n);
        at_ += n;
        return uint32_t(n);
    }

private:
    const std::vector<uint8_t>& bytes_;
    size_t at_;
};

void replayPicture(const Finding& f) {
    const std::vector<uint8_t> bytes = bytesOf(f.path);
    auto pixels = std::make_unique<uint8_t[]>(display::kPictureSize);
    auto palette = std::make_unique<display::Palette>();
    BytesSource source(bytes);
    display::decodePictureData(source, pixels.get(), *palette);
}

void replaySceneData(const Finding& f) {
    ScratchFile file("skv.d04", bytesOf(f.path));
    platform::MachineConfig config;
    config.dataDirectory = file.directory;
    TestMachine t(TestMachine::quiet(), config);
    try {
        display::setSceneDataOutputSegment();
        display::unchained::setUnchainedMode();
        const uint32_t freeBefore = t.machine.heap.totalFree();
        display::loadScenePicture("skv.d04");
        display::setDacBlock(display::scenePaletteTable());
        EXPECT_EQ(t.machine.heap.totalFree(), freeBefore);
    } catch (const platform::ProgramEnd&) {
        // A read error ends the program: an answer, as in the fuzz target.
    }
}

void replay(const Finding& f) {
    SCOPED_TRACE(f.path.string());
    if (f.target == "gif_decoder_fuzz") return replayPicture(f);
    if (f.target == "fuzz_scene_data_loader") return replaySceneData(f);
    ASSERT_TRUE(f.target == "module_load_fuzz" || f.target.rfind("fuzz_load_", 0) == 0)
        << "no replay for the target " << f.target;
    EXPECT_TRUE(expectedError(f.path).has_value()) << "a module's name gives its result (.loads, .error-N)";
    replayModule(f);
}

// One test for all the files, read when it runs: a file added is replayed without a rebuild.
// An empty folder fails, as a replay that finds nothing would pass unnoticed.
TEST(FuzzFindings, EachEndsAsItShould) {
    const std::vector<Finding> all = findings();
    EXPECT_FALSE(all.empty()) << kFindings;
    for (const Finding& f : all) replay(f);
}

}  // namespace
