// Cut module files, handled one way at every cut point: a file with nothing left to play (cut
// inside its header or order list, or before any sample data) is refused as cut short; any other
// cut loads what the file holds, safe to play, with a warning that names where the file ends. A
// whole file loads without a warning. Checked on songs laid out as their trackers write them.
#include "format_files.h"
#include "module_checks.h"
#include "player/loading/load_driver.h"
#include "tools/module_writers/example_songs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace player;
using testing_support::ModuleMachine;
using Bytes = std::vector<uint8_t>;

struct CutSong {
    const char* what;
    Bytes file;
    const char* name;
    // Cut points from the end of the signature on: a file cut inside its signature says nothing
    // of being a module (an unrecognised format). The name of a MOD file says it.
    size_t signatureEnd;
    size_t headerBytes;  // every byte is a cut point up to here, then steps of `step`
    size_t step;
};

Bytes showMusic() {
    std::ifstream in(std::string(SKV_DATA_DIR) + "/TRV.XM", std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<CutSong> cutSongs() {
    return {
        {"XM", xm_writer::writeXm(testing_support::smallSong()), "CUT.XM", 17, 700, 37},
        {"the show's XM", showMusic(), "TRV.XM", 17, 400, 4999},
        {"S3M", module_writers::exampleS3m(), "CUT.S3M", 48, 500, 23},
        {"MOD", module_writers::exampleMod(), "CUT.MOD", 0, 1200, 97},
        {"MTM", module_writers::exampleMtm(), "CUT.MTM", 3, 600, 31},
    };
}

// Every byte from `from` up to `headerBytes`, then every `step`-th, and the whole file.
std::vector<size_t> cutPoints(size_t size, size_t from, size_t headerBytes, size_t step) {
    std::vector<size_t> points;
    for (size_t keep = from; keep < size; keep += keep < headerBytes ? 1 : step) points.push_back(keep);
    points.push_back(size);
    return points;
}

TEST(ModuleCut, EveryCutIsRefusedAsCutShortOrPlaysWithAWarning) {
    EXPECT_NE(loadErrorText(load_error::kFileTooShort).find("cut short"), std::string::npos);
    for (const CutSong& song : cutSongs()) {
        ASSERT_GT(song.file.size(), song.headerBytes) << song.what;
        ModuleMachine m;
        const uint32_t before = m.pc().heap.totalFree();
        int refused = 0, warned = 0;
        for (size_t keep : cutPoints(song.file.size(), song.signatureEnd, song.headerBytes, song.step)) {
            const bool whole = keep == song.file.size();
            const PlayerError error = m.load(Bytes(song.file.begin(), song.file.begin() + long(keep)), song.name);
            if (error.ok()) {
                ASSERT_EQ(loadWarning().empty(), whole) << song.what << " cut at " << keep << ": " << loadWarning();
                ASSERT_EQ(testing_support::checkUsableModule(), "") << song.what << " cut at " << keep;
                warned += !whole;
                releaseModule();
            } else {
                ASSERT_EQ(error, load_error::kFileTooShort) << song.what << " cut at " << keep;
                ASSERT_FALSE(moduleLoaded());
                ASSERT_EQ(loadWarning(), "");
                ++refused;
            }
            ASSERT_EQ(m.pc().heap.totalFree(), before) << song.what << " cut at " << keep;
            ASSERT_EQ(m.pc().xms.handlesInUse(), 0) << song.what << " cut at " << keep;
        }
        EXPECT_GT(refused, 0) << song.what;
        EXPECT_GT(warned, 0) << song.what;
    }
}

// Named cut points and the words they give.
TEST(ModuleCut, TheWarningSaysWhereTheFileEndsAndWhatIsMissing) {
    const Bytes xm = xm_writer::writeXm(testing_support::smallSong());
    // A third instrument that no pattern names, last in the file.
    xm_writer::Song unplayed = testing_support::smallSong();
    unplayed.instruments.push_back(unplayed.instruments[0]);
    const Bytes xmUnplayed = xm_writer::writeXm(unplayed);
    const Bytes s3m = module_writers::exampleS3m();
    const Bytes mod = module_writers::exampleMod();
    struct Case {
        const char* what;
        const Bytes& file;
        const char* name;
        size_t keep;
        const char* warning;  // null: refused as cut short
    };
    const Case cases[] = {
        {"XM inside its header", xm, "A.XM", 70, nullptr},
        {"XM inside its order table", xm, "A.XM", 200, nullptr},
        {"XM inside a pattern", xm, "A.XM", 400, nullptr},
        {"XM inside its second instrument's samples", xm, "A.XM", xm.size() - 100,
         "the file ends inside instrument 2; 1 instrument is silent"},
        {"XM before its second instrument", xm, "A.XM", xm.size() - 4000 - 263 - 40,
         "the file ends before instrument 2; 1 instrument is silent"},
        {"XM inside an instrument no pattern names", xmUnplayed, "A.XM", xmUnplayed.size() - 10,
         "the file ends inside instrument 3; nothing the song plays is missing"},
        {"S3M inside its order list", s3m, "A.S3M", 97, nullptr},
        {"S3M inside its last sample", s3m, "A.S3M", s3m.size() - 1000, "the file ends inside sample 3; 1 sample is silent"},
        {"MOD inside its header", mod, "A.MOD", 1000, nullptr},
        {"MOD inside its patterns", mod, "A.MOD", 2000, nullptr},
        {"MOD inside its first sample", mod, "A.MOD", 1084 + 3 * 1024 + 100,
         "the file ends inside sample 1; 3 samples are silent"},
    };
    for (const Case& c : cases) {
        ModuleMachine m;
        const PlayerError error = m.load(Bytes(c.file.begin(), c.file.begin() + long(c.keep)), c.name);
        if (!c.warning) {
            EXPECT_EQ(error, load_error::kFileTooShort) << c.what;
            continue;
        }
        ASSERT_EQ(error, LoadError::None) << c.what;
        EXPECT_EQ(loadWarning(), c.warning) << c.what;
    }
}

}  // namespace
