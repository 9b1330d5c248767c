// Format detection with whole files of the five formats: the order of the signature tests,
// the 669 loader's fallback to the name test and the 15-sample MOD by its name.
#include "format_files.h"

#include <gtest/gtest.h>

#include "player/loading/load_context.h"
#include "tools/module_writers/example_songs.h"

#include <cstring>

namespace {

using namespace player;
using testing_support::ModuleMachine;

std::vector<uint8_t> withText(std::vector<uint8_t> b, size_t at, const char* text) {
    if (b.size() < at + std::strlen(text)) b.resize(at + std::strlen(text));
    std::memcpy(b.data() + at, text, std::strlen(text));
    return b;
}

std::vector<uint8_t> s3mFile() {
    s3m_writer::Song s;
    s.orders = {0, 0xFF};
    s3m_writer::Pattern p;
    p.at(0, 0) = {s3m_writer::note(4, 0), 1, 0xFF, 0, 0};
    s.patterns = {p};
    s3m_writer::Sample sample;
    sample.points.assign(2000, 10);
    s.samples = {sample};
    return s3m_writer::writeS3m(s);
}

std::vector<uint8_t> fifteenSampleMod(const std::string& songName = "old tune") {
    mod_writer::Song s;
    s.name = songName;
    s.signature = "";
    mod_writer::Pattern p;
    p.at(0, 0, 4) = {428, 1, 0, 0};
    s.patterns = {p};
    mod_writer::Sample sample;
    sample.points = testing_support::signedRamp(400);
    s.samples = {sample};
    return mod_writer::writeMod(s);
}

std::vector<uint8_t> file669() {
    writer_669::Song s;
    writer_669::Pattern p;
    p.at(0, 0) = {24, 0, 15, writer_669::kNoCommand, 0};
    s.patterns = {p};
    writer_669::Sample sample;
    sample.points = testing_support::signedRamp(300);
    s.samples = {sample};
    return writer_669::write669(s);
}

TEST(FormatDetectionOrder, WholeFiles) {
    // A 15-sample MOD whose song name begins "if" and whose bytes read as a 669 header with
    // 0xFF at order position 0 (byte 113, the fourth sample's name).
    std::vector<uint8_t> ifMod = fifteenSampleMod("if it were 669");
    ifMod[113] = 0xFF;
    std::vector<uint8_t> s3mWithMod = s3mFile();
    ASSERT_GT(s3mWithMod.size(), 1084u);
    s3mWithMod = withText(s3mWithMod, 1080, "M.K.");
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* name;
        player::PlayerError error;
        SourceFormat format;
    };
    const Case cases[] = {
        {"S3M", s3mFile(), "A.S3M", {}, SourceFormat::S3m},
        {"SCRM before a MOD signature", s3mWithMod, "A.MOD", {}, SourceFormat::S3m},
        {"15-sample MOD named .mod", fifteenSampleMod(), "old.mod", {}, SourceFormat::Mod},
        {"15-sample MOD named .NST", fifteenSampleMod(), "OLD.NST", {}, SourceFormat::Mod},
        {"15-sample MOD without the name", fifteenSampleMod(), "OLD.SNG", load_error::kUnknownFormat, SourceFormat::None},
        {"669", file669(), "A.669", {}, SourceFormat::Format669},
        {"669 named .MOD is still 669", file669(), "A.MOD", {}, SourceFormat::Format669},
        {"failed 669, named .MOD", ifMod, "IF.MOD", {}, SourceFormat::Mod},
        {"failed 669, named .NST", ifMod, "IF.NST", {}, SourceFormat::Mod},
        {"failed 669 without the name", ifMod, "IF.669", load_error::kUnknownFormat, SourceFormat::None},
    };
    for (const Case& c : cases) {
        ModuleMachine m;
        uint32_t before = m.pc().heap.totalFree();
        EXPECT_EQ(m.load(c.bytes, c.name), c.error) << c.what;
        if (c.error.ok()) {
            EXPECT_EQ(currentModule().sourceFormat, c.format) << c.what;
            EXPECT_EQ(testing_support::checkUsableModule(), "") << c.what;
        } else {
            EXPECT_EQ(m.pc().heap.totalFree(), before) << c.what;
        }
    }
}

// A failed 669 load can have counted sample bytes from whatever its sample headers read; the
// MOD loader that follows counts only its own, so the placement sees the MOD's true size.
TEST(FormatDetectionOrder, MODAfterAFailed669CountsOnlyItsOwnSamples) {
    mod_writer::Song s;
    s.name = "if it were 669";
    s.signature = "";
    mod_writer::Pattern p;
    p.at(0, 0, 4) = {428, 1, 0, 0};
    s.patterns = {p};
    mod_writer::Sample sample;
    sample.points.assign(400, 0);
    // Read by the 669 loader as the lengths of its last sample headers: 0xFFFFFFFF.
    for (int i = 0; i < 40; ++i) sample.points[size_t(i)] = -1;
    s.samples = {sample};
    std::vector<uint8_t> bytes = mod_writer::writeMod(s);
    bytes[110] = 60;   // 669: 60 samples, whose headers reach into the MOD's sample data
    bytes[113] = 0xFF; // 669: no order, error 17
    ModuleMachine m({0, 0, false, false});
    ASSERT_EQ(m.load(bytes, "IF.MOD"), player::LoadError::None) << loadMessage();
    EXPECT_EQ(currentModule().sourceFormat, SourceFormat::Mod);
    EXPECT_EQ(currentModule().sampleStorage, SampleStorage::Conventional);
    EXPECT_EQ(loadContext().totalSampleBytes, 400u);
    EXPECT_EQ(loadContext().moduleExtent, 600u + 1024u + 400u);
    EXPECT_EQ(testing_support::checkUsableModule(), "");
}

}  // namespace

namespace {

// The example songs, as their trackers lay them out, load into Modules that are safe to play
// from every kind of sample memory.
TEST(FormatDetectionOrder, ExampleSongsLoadWithEveryStorage) {
    struct Song {
        const char* name;
        std::vector<uint8_t> bytes;
        SourceFormat format;
    };
    const Song songs[] = {
        {"EXAMPLE.S3M", module_writers::exampleS3m(), SourceFormat::S3m},
        {"EXAMPLE.MOD", module_writers::exampleMod(), SourceFormat::Mod},
        {"OLD15.MOD", module_writers::exampleModFifteen(), SourceFormat::Mod},
        {"EXAMPLE.MTM", module_writers::exampleMtm(), SourceFormat::Mtm},
        {"EXAMPLE.669", module_writers::example669(), SourceFormat::Format669},
    };
    struct Memory {
        testing_support::MachineMemory memory;
        SampleStorage storage;
    };
    const Memory memories[] = {
        {{16384, 4096, false, false}, SampleStorage::Xms},
        {{0, 4096, false, false}, SampleStorage::Ems},
        {{0, 0, false, false}, SampleStorage::Conventional},
    };
    for (const Memory& mem : memories) {
        for (const Song& s : songs) {
            ModuleMachine m(mem.memory);
            ASSERT_EQ(m.load(s.bytes, s.name), player::LoadError::None) << s.name;
            const Module& mod = currentModule();
            EXPECT_EQ(mod.sourceFormat, s.format) << s.name;
            EXPECT_EQ(mod.sampleStorage, mem.storage) << s.name;
            EXPECT_EQ(testing_support::checkUsableModule(), "") << s.name;
            if (s.format == SourceFormat::S3m) {
                // The 16-bit bass, narrowed: a sine of amplitude 24000 peaks at 93.
                const Sample& bass = mod.samples[1];
                EXPECT_EQ(bass.storedLength, 1024u);
                std::vector<uint8_t> b = testing_support::sampleBytes(bass, 64);
                EXPECT_EQ(int8_t(b[16]), 93) << int(mem.storage);
                EXPECT_EQ(int8_t(b[48]), -94) << int(mem.storage);
            }
        }
    }
}

}  // namespace
