// The picture decoder: hand-made code streams for the LZW cases, giflib-encoded images and the
// show's own pictures, broken and short files, and the file-level warnings.
#include "display/picture_decoder.h"
#include "display/shared_palette.h"
#include "test_machine.h"
#include "tools/make_pictures/gif_writer.h"
#include "tools/make_pictures/picture_art.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>

#include <unistd.h>

using testing_support::TestMachine;

namespace {

class MemorySource : public display::PictureSource {
public:
    // Reads from byte 13 on, as the file decoder does after its seek.
    explicit MemorySource(const std::vector<uint8_t>& bytes) : bytes_(bytes), at_(std::min<size_t>(13, bytes.size())) {}
    uint32_t read(uint8_t* destination, uint32_t count) override {
        uint32_t n = uint32_t(std::min<size_t>(count, bytes_.size() - at_));
        std::copy_n(bytes_.begin() + long(at_), n, destination);
        at_ += n;
        return n;
    }

private:
    const std::vector<uint8_t>& bytes_;
    size_t at_;
};

// Packs codes least significant bit first, choosing each code's width as the decoder's table
// growth dictates.
class CodeStream {
public:
    void put(uint32_t code) {
        for (int b = 0; b < width_; ++b) {
            if (bit_ == 0) bytes.push_back(0);
            if ((code >> b) & 1) bytes.back() |= uint8_t(1 << bit_);
            bit_ = (bit_ + 1) & 7;
        }
        if (code == 256) {
            nextFree_ = 258;
            width_ = 9;
            fresh_ = true;
        } else if (code != 257) {
            if (!fresh_ && nextFree_ < 4096 && ++nextFree_ > (1u << width_) - 1 && width_ < 12) ++width_;
            fresh_ = false;
        }
    }
    std::vector<uint8_t> bytes;

private:
    int width_ = 9, bit_ = 0;
    uint32_t nextFree_ = 258;
    bool fresh_ = true;
};

struct GifParts {
    std::array<uint8_t, 768> global{};
    std::vector<std::vector<uint8_t>> extensions;  // label, then the data of its one sub-block
    std::optional<std::array<uint8_t, 768>> local;
    std::vector<uint8_t> data;                      // the packed code stream
    size_t blockSize = 255;                         // sub-block length used to split it
};

std::vector<uint8_t> buildGif(const GifParts& p) {
    std::vector<uint8_t> f = {'G', 'I', 'F', '8', '7', 'a', 0x40, 0x01, 0xC8, 0x00, 0xF7, 0, 0};
    f.insert(f.end(), p.global.begin(), p.global.end());
    for (const auto& e : p.extensions) {
        f.push_back(0x21);
        f.push_back(e[0]);
        f.push_back(uint8_t(e.size() - 1));
        f.insert(f.end(), e.begin() + 1, e.end());
        f.push_back(0);
    }
    f.insert(f.end(), {0x2C, 0, 0, 0, 0, 0x40, 0x01, 0xC8, 0x00, uint8_t(p.local ? 0x87 : 0x00)});
    if (p.local) f.insert(f.end(), p.local->begin(), p.local->end());
    f.push_back(8);
    for (size_t at = 0; at < p.data.size(); at += p.blockSize) {
        size_t n = std::min(p.blockSize, p.data.size() - at);
        f.push_back(uint8_t(n));
        f.insert(f.end(), p.data.begin() + long(at), p.data.begin() + long(at + n));
    }
    f.push_back(0);
    f.push_back(0x3B);
    return f;
}

std::array<uint8_t, 768> rampTable(int step) {
    std::array<uint8_t, 768> t{};
    for (int i = 0; i < 768; ++i) t[i] = uint8_t(i * step);
    return t;
}

struct Decoded {
    display::PictureReport report;
    std::vector<uint8_t> pixels;  // the 64000 pixels and a guard area after them
    display::Palette palette{};
};

constexpr size_t kGuard = 4096;
constexpr uint8_t kUntouched = 0xCD;

Decoded decode(const std::vector<uint8_t>& file) {
    Decoded d;
    d.pixels.assign(display::kPictureSize + kGuard, kUntouched);
    MemorySource source(file);
    d.report = display::decodePictureData(source, d.pixels.data(), d.palette);
    return d;
}

std::vector<uint8_t> codes(std::initializer_list<uint32_t> list) {
    CodeStream s;
    for (uint32_t c : list) s.put(c);
    return s.bytes;
}

std::string text(const Decoded& d, size_t n) { return std::string(d.pixels.begin(), d.pixels.begin() + long(n)); }

bool guardUntouched(const Decoded& d) {
    return std::all_of(d.pixels.begin() + display::kPictureSize, d.pixels.end(), [](uint8_t b) { return b == kUntouched; });
}

}  // namespace

TEST(PictureDecoder, LzwCases) {
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        std::string pixels;
    } cases[] = {
        {"plain strings", codes({256, 'A', 'B', 258, 259, 257}), "ABABBA"},
        {"code being defined", codes({256, 'A', 258, 258, 259, 257}), "AAAAAAAA"},
        {"clear mid-stream", codes({256, 'A', 'B', 258, 256, 'C', 258, 'D', 257}), "ABABCCCD"},
        {"no clear at the start", codes({'X', 'Y', 258, 257}), "XYXY"},
        {"two clears in a row", codes({256, 256, 'Q', 257}), "Q"},
    };
    for (const Case& c : cases) {
        GifParts p;
        p.data = c.data;
        Decoded d = decode(buildGif(p));
        EXPECT_EQ(d.report.result, display::PictureResult::Complete) << c.name;
        EXPECT_EQ(d.report.pixels, c.pixels.size()) << c.name;
        EXPECT_EQ(text(d, c.pixels.size()), c.pixels) << c.name;
        EXPECT_EQ(d.pixels[c.pixels.size()], kUntouched) << c.name;
    }
}

TEST(PictureDecoder, WidthGrowsAndCodesStraddleSubBlocks) {
    // 700 codes take the width from 9 to 10 bits; a repeating pattern makes long strings.
    CodeStream s;
    s.put(256);
    std::string expected;
    for (int i = 0; i < 300; ++i) {
        s.put(uint32_t(i % 7));
        expected += char(i % 7);
    }
    // 258 + 299 entries defined: codes up to 10 bits; replay some of them.
    const std::string dictionary = expected;
    for (uint32_t code = 258; code < 258 + 250; ++code) {
        s.put(code);
        size_t k = code - 258;
        expected += dictionary.substr(k, 2);  // entry k is pixels k and k + 1
    }
    s.put(257);
    for (size_t blockSize : {255u, 1u, 2u, 3u, 7u, 200u}) {
        GifParts p;
        p.data = s.bytes;
        p.blockSize = blockSize;
        Decoded d = decode(buildGif(p));
        EXPECT_EQ(d.report.result, display::PictureResult::Complete) << blockSize;
        EXPECT_EQ(text(d, expected.size()), expected) << blockSize;
    }
}

TEST(PictureDecoder, ExtensionsAndColourTables) {
    GifParts p;
    p.global = rampTable(1);
    p.data = codes({256, 1, 2, 3, 257});
    Decoded plain = decode(buildGif(p));
    for (int i = 0; i < 768; ++i) ASSERT_EQ(plain.palette[i], uint8_t(i) >> 2) << i;

    p.extensions = {{0xF9, 0, 0, 0, 0}};  // graphic control extension
    Decoded withControl = decode(buildGif(p));
    p.extensions.push_back({0xFE, 'h', 'i'});  // a comment as well
    Decoded withTwo = decode(buildGif(p));
    for (const Decoded* d : {&withControl, &withTwo}) {
        EXPECT_EQ(d->report.result, display::PictureResult::Complete);
        EXPECT_EQ(text(*d, 3), text(plain, 3));
        EXPECT_EQ(d->palette, plain.palette);
    }

    p.local = rampTable(3);
    Decoded local = decode(buildGif(p));
    EXPECT_EQ(text(local, 3), std::string("\1\2\3"));
    for (int i = 0; i < 768; ++i) ASSERT_EQ(local.palette[i], uint8_t(i * 3) >> 2) << i;
}

TEST(PictureDecoder, SurplusPixelsAreDropped) {
    std::vector<uint8_t> pixels(330 * 210);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i % 251);
    std::string error;
    auto file = picture_art::encodeGif(pixels, 330, 210, rampTable(1), {}, error);
    ASSERT_FALSE(file.empty()) << error;
    Decoded d = decode(file);
    EXPECT_EQ(d.report.result, display::PictureResult::Complete);
    EXPECT_EQ(d.report.pixels, pixels.size());
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.begin() + display::kPictureSize, d.pixels.begin()));
    EXPECT_TRUE(guardUntouched(d));
}

TEST(PictureDecoder, RandomImagesEncodedByGiflib) {
    std::mt19937 random(12345);
    for (int round = 0; round < 6; ++round) {
        picture_art::Picture picture;
        // Noise fills the code table (clear codes from the encoder); runs make long strings.
        int runLength = round < 2 ? 1 : 1 + round * 5;
        for (size_t i = 0; i < picture.pixels.size(); ++i)
            picture.pixels[i] = (i % runLength == 0 || i == 0) ? uint8_t(random() % (round == 5 ? 3 : 256)) : picture.pixels[i - 1];
        for (auto& c : picture.palette) c = uint8_t(random());
        picture_art::GifLayout layout;
        layout.graphicControlExtension = round % 2 == 1;
        if (round >= 4) layout.globalTableWhenLocal = rampTable(1);
        std::string error;
        auto file = picture_art::encodeGif(picture.pixels, 320, 200, picture.palette, layout, error);
        ASSERT_FALSE(file.empty()) << error;
        Decoded d = decode(file);
        EXPECT_EQ(d.report.result, display::PictureResult::Complete) << round;
        EXPECT_EQ(d.report.pixels, display::kPictureSize) << round;
        EXPECT_TRUE(std::equal(picture.pixels.begin(), picture.pixels.end(), d.pixels.begin())) << round;
        for (int i = 0; i < 768; ++i) ASSERT_EQ(d.palette[i], picture.palette[i] >> 2) << round << " " << i;
    }
}

TEST(PictureDecoder, TheShowsPicturesDecodeToWhatWasDrawn) {
    struct Case {
        const char* file;
        picture_art::Picture (*draw)();
    } cases[] = {
        {"intro01.d01", picture_art::titlePicture},
        {"intro02.d02", picture_art::landscapePicture},
        {"intro03.d03", picture_art::spacePicture},
    };
    for (const Case& c : cases) {
        std::ifstream in(std::filesystem::path(SKV_DATA_DIR) / c.file, std::ios::binary);
        std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
        ASSERT_GT(file.size(), 800u) << c.file;
        picture_art::Picture drawn = c.draw();
        Decoded d = decode(file);
        EXPECT_EQ(d.report.result, display::PictureResult::Complete) << c.file;
        EXPECT_TRUE(std::equal(drawn.pixels.begin(), drawn.pixels.end(), d.pixels.begin())) << c.file;
        for (int i = 0; i < 768; ++i) ASSERT_EQ(d.palette[i], drawn.palette[i] >> 2) << c.file << " " << i;
    }
    // The files cover the decoder's paths: an extension in the first, a local table in the second.
    std::ifstream first(std::filesystem::path(SKV_DATA_DIR) / "intro01.d01", std::ios::binary);
    std::vector<uint8_t> f1((std::istreambuf_iterator<char>(first)), {});
    EXPECT_EQ(f1[781], 0x21);
    std::ifstream second(std::filesystem::path(SKV_DATA_DIR) / "intro02.d02", std::ios::binary);
    std::vector<uint8_t> f2((std::istreambuf_iterator<char>(second)), {});
    EXPECT_EQ(f2[781], 0x2C);
    EXPECT_TRUE(f2[781 + 9] & 0x80);
}

TEST(PictureDecoder, ShortFilesEndEarlyAndStayInBounds) {
    std::vector<uint8_t> pixels(64000);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t((i / 320) ^ (i % 320));
    picture_art::GifLayout layout;
    layout.graphicControlExtension = true;
    layout.globalTableWhenLocal = rampTable(2);
    std::string error;
    auto file = picture_art::encodeGif(pixels, 320, 200, rampTable(1), layout, error);
    ASSERT_FALSE(file.empty());
    size_t lastCodeByte = file.size() - 3;  // before the block terminator and trailer
    uint32_t previousPixels = 0;
    for (size_t n = 0; n < file.size(); n += (n < 1600 ? 1 : 37)) {
        std::vector<uint8_t> cut(file.begin(), file.begin() + long(n));
        Decoded d = decode(cut);
        if (n < lastCodeByte) {
            EXPECT_EQ(d.report.result, display::PictureResult::EndedEarly) << n;
        }
        EXPECT_GE(d.report.pixels, previousPixels) << n;
        previousPixels = d.report.pixels;
        EXPECT_TRUE(std::equal(d.pixels.begin(), d.pixels.begin() + std::min(d.report.pixels, 64000u), pixels.begin())) << n;
        ASSERT_TRUE(guardUntouched(d)) << n;
    }
}

TEST(PictureDecoder, BrokenStreamsStayInBounds) {
    // A code beyond the one being defined is not in the table.
    GifParts p;
    p.data = codes({256, 'A', 'B', 300, 'C', 257});
    Decoded d = decode(buildGif(p));
    EXPECT_EQ(d.report.result, display::PictureResult::Damaged);
    EXPECT_EQ(text(d, 2), "AB");
    // Without a previous string a table code cannot be explained either.
    p.data = codes({258, 257});
    EXPECT_EQ(decode(buildGif(p)).report.result, display::PictureResult::Damaged);

    // Random damage to a real file: any result, never a write outside the pixels.
    std::vector<uint8_t> pixels(64000);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * i >> 9);
    std::string error;
    auto file = picture_art::encodeGif(pixels, 320, 200, rampTable(1), {}, error);
    std::mt19937 random(99);
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> broken = file;
        int flips = 1 + round % 8;
        for (int f = 0; f < flips; ++f) broken[781 + random() % (broken.size() - 781)] ^= uint8_t(1 << (random() % 8));
        ASSERT_TRUE(guardUntouched(decode(broken))) << round;
    }
}

namespace {

struct PictureFolder {
    PictureFolder() : path(std::filesystem::temp_directory_path() / ("skv_pictures_" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(path);
    }
    ~PictureFolder() { std::filesystem::remove_all(path); }
    void write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        std::ofstream(path / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    }
    platform::MachineConfig config() const {
        auto c = TestMachine::defaults();
        c.dataDirectory = path;
        return c;
    }
    std::filesystem::path path;
};

}  // namespace

TEST(PictureDecoder, FilesThatCannotBeReadShowBlackWithOneWarning) {
    PictureFolder folder;
    GifParts p;
    p.global = rampTable(1);
    p.data = codes({256, 5, 6, 7, 257});
    folder.write("short.d01", buildGif(p));
    auto full = buildGif(p);
    folder.write("cut.d01", std::vector<uint8_t>(full.begin(), full.begin() + 400));
    TestMachine t(TestMachine::quiet(), folder.config());
    auto& heap = t.machine.heap;
    struct Case {
        const char* name;
        const char* warning;
        size_t decoded;
    } cases[] = {
        {"missing.d01", "warning: picture file missing.d01 cannot be opened; showing black\n", 0},
        {"a_name_too_long.d01", "warning: picture file a_name_too_long.d01 cannot be opened; showing black\n", 0},
        {"cut.d01", "warning: picture file cut.d01 ends early (0 of 64000 pixels); the rest is black\n", 0},
        {"short.d01", "warning: picture file short.d01 holds 3 of 64000 pixels; the rest is black\n", 3},
    };
    for (const Case& c : cases) {
        platform::FarPtr block = heap.allocate(display::kPictureSize);
        std::memset(heap.host(block), 0x77, display::kPictureSize);
        display::sharedPalette().fill(9);
        testing::internal::CaptureStderr();
        display::decodePicture(c.name, block, 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warning);
        const uint8_t* px = heap.host(block);
        for (size_t i = c.decoded; i < display::kPictureSize; ++i) ASSERT_EQ(px[i], 0) << c.name << " " << i;
        if (c.decoded == 0) {
            // Not a colour read from the file: all black (the cut file ends inside its table).
            for (int i = 400 - 13; i < 768; ++i) ASSERT_EQ(display::sharedPalette()[i], 0) << c.name << " " << i;
        } else {
            EXPECT_EQ(std::string(px, px + 3), "\5\6\7");
        }
        heap.free(block, display::kPictureSize);
    }
}

TEST(PictureDecoder, AllocatesTheDestinationWhenNoneIsGivenAndClosesTheFile) {
    TestMachine t;
    platform::FarPtr block;
    uint32_t before = t.machine.heap.totalFree();
    display::decodePicture("intro03.d03", block, 0);
    ASSERT_FALSE(block.isNull());
    EXPECT_EQ(t.machine.heap.totalFree(), before - display::kPictureSize);
    // The file was closed: all 15 handles can be had.
    platform::DosFile files[15];
    for (auto& f : files) EXPECT_EQ(t.machine.dos.reset(f, "intro03.d03"), 0);
    for (auto& f : files) t.machine.dos.closeFile(f);
}
