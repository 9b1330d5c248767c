// The headless host's video file: a frame per display refresh, sound from the same clock, the
// picture scaled exactly (lossless) or closely (H.264), the text screen as the VGA draws it,
// the same bytes on every run, and failed exports that leave nothing under the file's name.
#include "display/display_access.h"
#include "platform/capture/frames/frame_recording.h"
#include "platform/capture/frames/png_file.h"
#include "platform/capture/picture/psf_font.h"
#include "platform/capture/picture/text_renderer.h"
#include "platform/capture/video/video_recording.h"
#include "platform/capture/video/video_writer.h"
#include "platform/machine/code_page_437.h"
#include "platform/machine/program_run.h"
#include "programs/show/show_options.h"
#include "test_machine.h"
#include "video_decoder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <iterator>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using platform::kNanosPerSecond;
using testing_support::decodeVideo;
using testing_support::DecodedVideo;
using testing_support::TestMachine;

namespace {

struct TempDir {
    TempDir() : path(std::filesystem::temp_directory_path() / ("skv_video_" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(path);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
};

// The temporary files (".NAME.XXXXXX") left in a folder.
std::vector<std::string> hiddenFiles(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string()[0] == '.') names.push_back(entry.path().filename().string());
    return names;
}

// While it lives, a write past `bytes` into any file fails with EFBIG (SIGXFSZ ignored), as
// writes to a full disk fail.
struct FileSizeLimit {
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &previous);
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = previous;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
    }
    struct rlimit previous {};
    void (*previousHandler)(int) = nullptr;
};

std::vector<uint8_t> readFile(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

std::shared_ptr<platform::ScreenPicture> consoleScreen() {
    return std::make_shared<platform::ScreenPicture>(platform::findConsoleFont());
}

platform::HeadlessHost::Options videoOptions(const std::filesystem::path& file, int width = 320, int height = 240) {
    auto o = TestMachine::quiet();
    platform::VideoSettings video;
    video.file = file;
    video.width = width;
    video.height = height;
    o.recorders.push_back(std::make_shared<platform::VideoRecording>(video, 0, consoleScreen(), nullptr));
    return o;
}

platform::MachineConfig withSb16() {
    auto c = TestMachine::defaults();
    c.soundCard = "sb16";
    return c;
}

void out(platform::Machine& m, std::initializer_list<std::pair<uint16_t, uint8_t>> writes) {
    for (auto [port, value] : writes) m.bus.out8(port, value);
}

// 16-bit stereo at 44100 Hz from channel 5 over `bytes` at `linear`, one block of the whole
// buffer, auto-initialised (the test stops it).
void startSb16Playback(platform::Machine& m, uint32_t linear, uint32_t bytes) {
    out(m, {{0x226, 1}, {0x226, 0}});
    uint16_t words = uint16_t(linear >> 1), count = uint16_t(bytes / 2 - 1);
    out(m, {{0xD4, 0x05}, {0xD6, 0x59}, {0xD8, 0}, {0xC4, uint8_t(words)}, {0xC4, uint8_t(words >> 8)},
            {0xC6, uint8_t(count)}, {0xC6, uint8_t(count >> 8)}, {0x8B, uint8_t(linear >> 16)}, {0xD4, 0x01}});
    uint16_t samples = uint16_t(bytes / 2 - 1);
    out(m, {{0x22C, 0x41}, {0x22C, 0xAC}, {0x22C, 0x44}, {0x22C, 0xB6}, {0x22C, 0x30}, {0x22C, uint8_t(samples)},
            {0x22C, uint8_t(samples >> 8)}});
}

// A picture with detail in both directions and all 256 colours.
uint8_t patternAt(int x, int y) { return uint8_t((x / 3) * 7 + (y / 2) * 13 + ((x ^ y) & 8)); }
// Smooth areas with edges, as the show's pictures have them: the grey ramp and colour rings.
uint8_t smoothPatternAt(int x, int y) { return uint8_t(y < 100 ? 16 + x / 20 : 32 + (x / 4 + y / 25) % 72); }

using Pattern = uint8_t (*)(int x, int y);

void drawPattern(platform::Machine& m, Pattern pattern) {
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) m.vga.write(uint16_t(y * 320 + x), pattern(x, y));
}

std::array<uint8_t, 3> defaultColour(uint8_t index) {
    static const auto dac = platform::vgaDefaultPalette();
    return {platform::dacTo8Bit(dac[index * 3]), platform::dacTo8Bit(dac[index * 3 + 1]),
            platform::dacTo8Bit(dac[index * 3 + 2])};
}

// The pattern on screen scaled to width x height by nearest neighbour, as RGB.
std::vector<uint8_t> expectedPattern(int width, int height, Pattern pattern = patternAt) {
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            auto c = defaultColour(pattern(x * 320 / width, y * 200 / height));
            std::copy(c.begin(), c.end(), &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]);
        }
    return rgb;
}

double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) sum += double(int(a[i]) - int(b[i])) * double(int(a[i]) - int(b[i]));
    double mse = sum / double(a.size());
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Mode 13h with a pattern for a third of a second, text mode with a line for a tenth. Returns
// why a recording could not be completed, else empty.
std::string patternThenText(TestMachine& t, Pattern pattern = patternAt) {
    t.run([pattern] {
        display::setVideoMode(0x13);
        drawPattern(platform::pc(), pattern);
        platform::pc().wait(kNanosPerSecond / 3);
        display::setVideoMode(0x03);
        display::textColour(14);
        display::textBackground(1);
        display::writeText("Video \xC4\xC4 text");
        platform::pc().wait(kNanosPerSecond / 10);
    });
    return t.host->programEnded(0).failure;
}

}  // namespace

// The screen turns white and a click starts at the same instant, between two refreshes; in the
// decoded file the first white frame and the first loud sample lie within one frame of each
// other and of that instant.
TEST(VideoExport, PictureAndSoundKeepToTheOneClock) {
    TempDir dir;
    const int64_t flash = kNanosPerSecond / 2 + 3'100'000;
    for (const char* name : {"sync.mkv", "sync.mp4", "sync.webm"}) {
        SCOPED_TRACE(name);
        {
            TestMachine t(videoOptions(dir.path / name), withSb16());
            t.run([&] {
                auto& m = platform::pc();
                display::setVideoMode(0x13);
                for (uint32_t i = 0; i < 4096; i += 2) m.memory.write16(0x20000 + i, 24000);
                m.advanceTo(flash);
                out(m, {{0x3C8, 0}, {0x3C9, 63}, {0x3C9, 63}, {0x3C9, 63}});
                startSb16Playback(m, 0x20000, 4096);
                m.wait(kNanosPerSecond / 40);
                m.bus.out8(0x22C, 0xD9);  // after the first block
                m.wait(kNanosPerSecond / 2);
            });
            ASSERT_EQ(t.host->programEnded(0).failure, "");
        }
        DecodedVideo v = decodeVideo(dir.path / name);
        ASSERT_EQ(v.error, "");
        ASSERT_GT(v.frames.size(), 60u);
        ASSERT_EQ(v.soundChannels, 2);
        size_t white = 0;
        while (white < v.frames.size() && v.frames[white][(120 * 320 + 160) * 3] < 200) ++white;
        ASSERT_LT(white, v.frames.size());
        size_t loud = 0;
        while (loud < v.sound.size() / 2 && std::abs(v.sound[loud * 2]) < 0.3f) ++loud;
        ASSERT_LT(loud, v.sound.size() / 2);
        double pictureAt = double(white) / 70.0, soundAt = double(loud) / double(v.soundRate);
        double flashAt = double(flash) / 1e9;
        EXPECT_LE(std::abs(pictureAt - soundAt), 1.0 / 70.0) << pictureAt << " " << soundAt;
        EXPECT_LE(std::abs(pictureAt - flashAt), 1.0 / 70.0);
        EXPECT_LE(std::abs(soundAt - flashAt), 1.0 / 70.0);
        // Before the flash both are dark and silent.
        EXPECT_LT(v.frames[white - 1][(120 * 320 + 160) * 3], 20);
        if (std::string(name) == "sync.mkv") {
            EXPECT_EQ(v.sound[(loud - 1) * 2], 0.0f);
        }
    }
}

// Every refresh is one frame at 70 per second; the lossless file holds the display scaled by
// nearest neighbour exactly, graphics and text alike, and its aspect ratio shows 4:3.
TEST(VideoExport, LosslessFramesAreTheDisplayScaledExactly) {
    TempDir dir;
    platform::PsfFont font;
    ASSERT_EQ(font.load(platform::findConsoleFont()), "");
    std::vector<uint8_t> text(platform::TextRenderer::kWidth * platform::TextRenderer::kHeight);
    {
        TestMachine t(videoOptions(dir.path / "exact.mkv", 800, 400));
        patternThenText(t);
        platform::TextRenderer(font).render(t.machine.text, 0, text.data());
    }
    DecodedVideo v = decodeVideo(dir.path / "exact.mkv");
    ASSERT_EQ(v.error, "");
    EXPECT_EQ(v.videoCodec, "ffv1");
    EXPECT_EQ(v.audioCodec, "flac");
    EXPECT_EQ(v.width, 800);
    EXPECT_EQ(v.height, 400);
    // 800x400 pixels shown at 4:3: each pixel two thirds as wide as high.
    EXPECT_EQ(v.sampleAspect.num * 3, v.sampleAspect.den * 2);
    // A third and a tenth of a second: the refreshes at 1/70, 2/70, ... up to the end.
    EXPECT_EQ(v.frames.size(), size_t((kNanosPerSecond / 3 + kNanosPerSecond / 10) * 70 / kNanosPerSecond));
    for (size_t i = 0; i < v.frameTimes.size(); ++i) ASSERT_NEAR(v.frameTimes[i], double(i) / 70, 0.001);

    const auto pattern = expectedPattern(800, 400);
    EXPECT_TRUE(v.frames[5] == pattern);
    EXPECT_TRUE(v.frames[20] == pattern);
    // The last frame: the text screen at the refresh when the cursor shows.
    std::vector<uint8_t> expected(800 * 400 * 3);
    const auto& colours = platform::TextRenderer::palette();
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 800; ++x) {
            uint8_t c = text[size_t(y) * 720 + size_t(x * 720 / 800)];
            std::copy_n(&colours[c * 3], 3, &expected[(size_t(y) * 800 + size_t(x)) * 3]);
        }
    size_t last = v.frames.size() - 1;
    size_t differing = 0;
    for (size_t i = 0; i < expected.size(); ++i) differing += v.frames[last][i] != expected[i];
    // Only the cursor may differ (its blink phase): two scan lines of one cell.
    EXPECT_LE(differing, size_t(2 * 11 * 3));
}

// The text screen: yellow on blue in 9x16 cells, the line-drawing character joined across its
// ninth column, the cursor on lines 13 and 14 blinking every 8 refreshes.
TEST(VideoExport, TextScreenIsDrawnAsTheVgaShowsIt) {
    platform::PsfFont font;
    ASSERT_EQ(font.load(platform::findConsoleFont()), "");
    ASSERT_EQ(font.width(), 8);
    ASSERT_EQ(font.height(), 16);
    platform::TextScreen screen;
    screen.write("A\xC4", 0x1E);
    platform::TextRenderer renderer(font);
    std::vector<uint8_t> on(720 * 400), off(720 * 400);
    renderer.render(screen, 0, on.data());
    renderer.render(screen, 8, off.data());
    auto at = [](const std::vector<uint8_t>& p, int x, int y) { return p[size_t(y) * 720 + size_t(x)]; };
    // "A" has foreground pixels in its cell and the blue background around them.
    int yellow = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 9; ++x) {
            uint8_t c = at(on, x, y);
            ASSERT_TRUE(c == 14 || c == 1) << x << "," << y;
            yellow += c == 14;
        }
    EXPECT_GT(yellow, 10);
    for (int y = 0; y < 16; ++y) EXPECT_EQ(at(on, 8, y), 1);  // an ordinary character's ninth column is blank
    // The horizontal line runs through all nine columns of its cell.
    bool joined = false;
    for (int y = 0; y < 16; ++y) {
        bool full = true;
        for (int x = 9; x < 18; ++x) full = full && at(on, x, y) == 14;
        joined = joined || full;
    }
    EXPECT_TRUE(joined);
    // The cursor is in the third cell: light grey on black lines 13 and 14 when shown.
    for (int x = 18; x < 27; ++x) {
        EXPECT_EQ(at(on, x, 12), 0);
        EXPECT_EQ(at(on, x, 13), 7);
        EXPECT_EQ(at(on, x, 14), 7);
        EXPECT_EQ(at(on, x, 15), 0);
        EXPECT_EQ(at(off, x, 13), 0);
    }
    EXPECT_TRUE(std::equal(on.begin(), on.begin() + 18, off.begin()));
    EXPECT_EQ(platform::TextRenderer::palette()[14 * 3], 0xFF);
    EXPECT_EQ(platform::TextRenderer::palette()[1 * 3 + 2], 0xAA);
}

// H.264 and VP9 keep the picture close (PSNR of at least 40 dB at the default quality), and
// every format gives the same bytes on a second run.
TEST(VideoExport, LossyFramesAreCloseAndEveryRunGivesTheSameBytes) {
    TempDir dir;
    for (const char* name : {"a.mp4", "a.webm", "a.mkv"}) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> first;
        for (int run = 0; run < 2; ++run) {
            TestMachine t(videoOptions(dir.path / name, 1600, 1200), withSb16());
            ASSERT_EQ(patternThenText(t, smoothPatternAt), "");
            auto bytes = readFile(dir.path / name);
            ASSERT_GT(bytes.size(), 1000u);
            if (run == 0) first = bytes;
            else EXPECT_TRUE(bytes == first);
        }
        if (std::string(name) == "a.mkv") continue;
        DecodedVideo v = decodeVideo(dir.path / name);
        ASSERT_EQ(v.error, "");
        ASSERT_GT(v.frames.size(), 20u);
        EXPECT_GE(psnr(v.frames[20], expectedPattern(1600, 1200, smoothPatternAt)), 40.0);
        EXPECT_EQ(v.sampleAspect.num, v.sampleAspect.den);
    }
}

// A failed export says why, ends with a non-zero code and leaves no file under the name.
TEST(VideoExport, FailedExportsEndWithAnErrorAndLeaveNoFile) {
    TempDir dir;
    auto run = [](const std::string& file) {
        show::ShowOptions o;
        o.headless = true;
        o.videoFile = file;
        o.videoTailSeconds = 0.1;
        std::unique_ptr<platform::Host> host;
        try {
            host = show::makeShowHost(o);
        } catch (const platform::HostStop& stop) {
            return stop.exitCode;
        }
        return platform::runProgram(*host, programs::machineConfig(o.machine, SKV_DATA_DIR), "test", [] {
            display::setVideoMode(0x13);
            platform::pc().wait(kNanosPerSecond / 10);
        });
    };
    EXPECT_NE(run((dir.path / "missing" / "x.mp4").string()), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.path / "missing"));
    EXPECT_NE(run((dir.path / "x.avi").string()), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.path / "x.avi"));

    // The name is taken by a folder that holds a file: the finished file cannot be renamed to it.
    std::filesystem::create_directories(dir.path / "taken.mkv");
    std::ofstream(dir.path / "taken.mkv" / "keep").put('x');
    EXPECT_NE(run((dir.path / "taken.mkv").string()), 0);
    EXPECT_TRUE(std::filesystem::is_directory(dir.path / "taken.mkv"));

    // A full disk: past a file size limit a write fails as it does on a full file system.
    {
        FileSizeLimit limit(2048);
        EXPECT_NE(run((dir.path / "full.mp4").string()), 0);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path / "full.mp4"));
    EXPECT_EQ(hiddenFiles(dir.path), std::vector<std::string>{});
    EXPECT_EQ(run((dir.path / "fine.mp4").string()), 0);
    EXPECT_TRUE(std::filesystem::exists(dir.path / "fine.mp4"));
    EXPECT_EQ(hiddenFiles(dir.path), std::vector<std::string>{});
}

// PSF1 and PSF2 from bytes: glyph bitmaps and the Unicode table.
TEST(PsfFont, ReadsBothVersionsAndTheirUnicodeTables) {
    std::vector<uint8_t> psf1 = {0x36, 0x04, 0x02, 2};
    for (int g = 0; g < 256; ++g) psf1.insert(psf1.end(), {uint8_t(g), uint8_t(~g)});
    for (int g = 0; g < 256; ++g) {
        uint16_t c = g == 0x41 ? 0x263A : uint16_t(g);
        psf1.insert(psf1.end(), {uint8_t(c), uint8_t(c >> 8), 0xFF, 0xFF});
    }
    platform::PsfFont font;
    ASSERT_EQ(font.parse(psf1), "");
    EXPECT_EQ(font.width(), 8);
    EXPECT_EQ(font.height(), 2);
    EXPECT_EQ(font.glyphFor(U'\u263A'), 0x41);
    EXPECT_EQ(font.glyphFor(U'B'), 0x42);
    EXPECT_EQ(font.glyphFor(U'A'), -1);
    EXPECT_EQ(font.glyphRow(0x42, 1)[0], uint8_t(~0x42));

    std::vector<uint8_t> psf2 = {0x72, 0xB5, 0x4A, 0x86, 0, 0, 0, 0, 32, 0, 0, 0, 1, 0, 0, 0,
                                 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 10, 0, 0, 0};
    psf2.insert(psf2.end(), {0xFF, 0xC0, 0x12, 0x34});
    psf2.insert(psf2.end(), {'x', 0xE2, 0x96, 0x88, 0xFF, 'y', 0xFE, 'a', 0xCC, 0x81, 0xFF});
    ASSERT_EQ(font.parse(psf2), "");
    EXPECT_EQ(font.width(), 10);
    EXPECT_EQ(font.rowBytes(), 2u);
    EXPECT_EQ(font.glyphFor(U'x'), 0);
    EXPECT_EQ(font.glyphFor(U'\u2588'), 0);
    EXPECT_EQ(font.glyphFor(U'y'), 1);
    EXPECT_EQ(font.glyphFor(U'a'), -1);  // only part of a sequence
    EXPECT_EQ(font.glyphRow(1, 0)[1], 0x34);

    EXPECT_NE(font.parse(std::vector<uint8_t>{1, 2, 3, 4}), "");
    psf2.resize(34);
    EXPECT_NE(font.parse(psf2), "");
    EXPECT_EQ(platform::cp437ToUnicode(0xC4), U'\u2500');
    EXPECT_EQ(platform::cp437ToUnicode('A'), U'A');
}

// --frames: a palettised PNG with its PLTE for every refresh, text frames at 720x400 with the
// 16 text colours, and a refresh that repeats the picture before it written without encoding.
TEST(FrameFiles, PalettisedPngsAndRepeatedPicturesEncodedOnce) {
    TempDir dir;
    auto options = TestMachine::quiet();
    auto recording = std::make_shared<platform::FrameRecording>(dir.path / "frames", consoleScreen(), nullptr);
    options.recorders.push_back(recording);
    uint64_t encoded = 0, frames = 0;
    {
        TestMachine t(options);
        patternThenText(t);
        frames = recording->framesWritten();
        encoded = recording->picturesEncoded();
    }
    ASSERT_EQ(frames, 30u);
    std::set<std::vector<uint8_t>> distinct;
    for (uint64_t i = 0; i < frames; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "frame_%06llu.png", (unsigned long long)i);
        auto png = readFile(dir.path / "frames" / name);
        ASSERT_GT(png.size(), 33u) << name;
        auto be32 = [&](size_t at) { return uint32_t(png[at] << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3]); };
        const bool text = i >= 23;  // a third of a second of graphics: refreshes 1..23
        EXPECT_EQ(be32(16), text ? 720u : 320u) << name;
        EXPECT_EQ(be32(20), text ? 400u : 200u) << name;
        EXPECT_EQ(png[24], 8) << name;   // bit depth
        EXPECT_EQ(png[25], 3) << name;   // palette colour type
        // PLTE follows IHDR: 256 colours for graphics, the 16 text colours.
        EXPECT_EQ(std::string(png.begin() + 37, png.begin() + 41), "PLTE") << name;
        EXPECT_EQ(be32(33), text ? 48u : 768u) << name;
        distinct.insert(png);
    }
    EXPECT_EQ(encoded, distinct.size());
    EXPECT_LT(encoded, 6u);
}
