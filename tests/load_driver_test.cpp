#include "module_checks.h"
#include "module_files.h"
#include "player/loading/format_detection.h"
#include "player/loading/module.h"
#include "player/loading/module_file.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace player;
using testing_support::MachineMemory;
using testing_support::ModuleMachine;
using Bytes = std::vector<uint8_t>;

Bytes withText(Bytes b, size_t at, const char* text) {
    if (b.size() < at + std::strlen(text)) b.resize(at + std::strlen(text));
    std::memcpy(b.data() + at, text, std::strlen(text));
    return b;
}

TEST(FormatDetection, SignaturesInTheirOrder) {
    struct Case {
        const char* what;
        Bytes bytes;
        Detected detected;
    };
    Bytes blank(1084, 0);
    const Case cases[] = {
        {"SCRM", withText(blank, 44, "SCRM"), Detected::S3m},
        {"SCRM before a MOD signature", withText(withText(blank, 44, "SCRM"), 1080, "M.K."), Detected::S3m},
        {"MTM", withText(blank, 0, "MTM"), Detected::Mtm},
        {"XM", withText(blank, 0, "Extended Module: "), Detected::Xm},
        {"xm in lower case", withText(blank, 0, "extended module: "), Detected::Unknown},
        {"M.K.", withText(blank, 1080, "M.K."), Detected::Mod},
        {"M!K!", withText(blank, 1080, "M!K!"), Detected::Mod},
        {"N.T.", withText(blank, 1080, "N.T."), Detected::Mod},
        {"OCTA", withText(blank, 1080, "OCTA"), Detected::Mod},
        {"FLT4", withText(blank, 1080, "FLT4"), Detected::Mod},
        {"TDZ8", withText(blank, 1080, "TDZ8"), Detected::Mod},
        {"EXO4", withText(blank, 1080, "EXO4"), Detected::Mod},
        {"6CHN", withText(blank, 1080, "6CHN"), Detected::Mod},
        {"16CH", withText(blank, 1080, "16CH"), Detected::Mod},
        {"MOD signature cut by the file's end", withText(Bytes(1082, 0), 1080, "M."), Detected::Unknown},
        {"if", withText(blank, 0, "if"), Detected::Try669},
        {"nothing", blank, Detected::Unknown},
        {"empty file", Bytes{}, Detected::Unknown},
    };
    for (const Case& c : cases) EXPECT_EQ(detectBySignature(c.bytes.data(), c.bytes.size()), c.detected) << c.what;
    EXPECT_TRUE(nameSaysMod(upperCaseCopy("song.mod")));
    EXPECT_TRUE(nameSaysMod("A.NST"));
    EXPECT_FALSE(nameSaysMod("MOD.XM"));
    EXPECT_EQ(upperCaseCopy("trv.xm-z{"), "TRV.XM-Z{");
}

TEST(LoadDriver, MissingFileFailsWithTheRuntimeCode) {
    ModuleMachine m;
    uint32_t before = m.pc().heap.totalFree();
    loadModule("NOSUCH.XM", kLoadOnly);
    EXPECT_EQ(playerError(), platform::IoResult::FileNotFound);
    EXPECT_FALSE(moduleLoaded());
    EXPECT_EQ(m.pc().heap.totalFree(), before);
}

TEST(LoadDriver, UnrecognisedFormats) {
    struct Case {
        const char* what;
        Bytes bytes;
        const char* name;
        player::PlayerError error = load_error::kUnknownFormat;
    };
    Bytes blank(2000, 0x41);
    // A failed 669 load named as a MOD file ends with the MOD loader's own result: these bytes
    // announce more patterns than the file holds.
    for (Case c : {Case{"plain bytes", blank, "A.XM"}, Case{"15-sample MOD without the name", blank, "A.DAT"},
                   Case{"669 that fails, named .MOD", withText(blank, 0, "if"), "A.MOD", load_error::kFileTooShort},
                   Case{"669 that fails", withText(blank, 0, "if"), "A.669"}, Case{"empty", Bytes{}, "E.XM"}}) {
        ModuleMachine m;
        uint32_t before = m.pc().heap.totalFree();
        EXPECT_EQ(m.load(c.bytes, c.name), c.error) << c.what;
        EXPECT_EQ(m.pc().heap.totalFree(), before) << c.what;
    }
}

TEST(LoadDriver, NotEnoughHeapAtTheStart) {
    ModuleMachine m;
    while (m.pc().heap.largestFree() >= kLoadHeapReserve) m.pc().heap.allocate(8192);
    uint32_t before = m.pc().heap.totalFree();
    EXPECT_EQ(m.load(xm_writer::writeXm(testing_support::smallSong())), load_error::kHeapAtStart);
    EXPECT_EQ(m.pc().heap.totalFree(), before);
}

TEST(LoadDriver, FileNameIsUpperCasedAndKeptTo80Characters) {
    ModuleMachine m;
    ASSERT_EQ(m.load(xm_writer::writeXm(testing_support::smallSong()), "song.xm"), player::LoadError::None);
    EXPECT_EQ(moduleFileName(), "song.xm");
    std::string longName(100, 'a');
    loadModule(longName, kLoadOnly);
    EXPECT_EQ(moduleFileName().size(), 80u);
    EXPECT_EQ(playerError(), platform::IoResult::FileNotFound);
}

TEST(LoadDriver, ANewLoadReplacesTheModule) {
    ModuleMachine m;
    ASSERT_EQ(m.load(xm_writer::writeXm(testing_support::smallSong())), player::LoadError::None);
    releaseModule();
    xm_writer::Song s = testing_support::smallSong();
    s.instruments.resize(1);
    ASSERT_EQ(m.load(xm_writer::writeXm(s)), player::LoadError::None);
    EXPECT_EQ(currentModule().sampleCount, 1);
    EXPECT_FALSE(currentModule().samples[1].hasData());
}

// Leaves about `bytes` as the largest free heap block.
void leaveHeap(platform::Heap& heap, uint32_t bytes) {
    while (heap.largestFree() > bytes + 8) {
        uint32_t take = std::min<uint32_t>(platform::Heap::kMaxBlock, (heap.largestFree() - bytes) & ~7u);
        if (heap.allocate(take).isNull()) break;
    }
}

// Each failure gives back every byte of heap, the XMS block and the EMS handles.
TEST(LoadDriver, FailuresReleaseEverything) {
    struct Case {
        const char* what;
        MachineMemory memory;
        uint32_t heapLeft;  // 0: all of it
        xm_writer::Song song;
        player::PlayerError error;
    };
    xm_writer::Song bigPatterns = testing_support::smallSong();
    bigPatterns.channels = 32;
    bigPatterns.orders.clear();
    for (int i = 0; i < 6; ++i) {
        xm_writer::Pattern p;
        p.rows = 256;
        p.packed = Bytes(256 * 32 * 2, 0);
        for (size_t k = 0; k < p.packed->size(); k += 2) (*p.packed)[k] = 0x81, (*p.packed)[k + 1] = 49;
        bigPatterns.patterns.push_back(p);
        bigPatterns.orders.push_back(uint8_t(i));
    }
    xm_writer::Song longSample = testing_support::smallSong();
    longSample.instruments[1].samples[0].sixteenBit = false;
    longSample.instruments[1].samples[0].points.assign(70000, 1);
    xm_writer::Song threeBlocks = testing_support::smallSong();
    threeBlocks.instruments.clear();
    for (int i = 0; i < 3; ++i) {
        xm_writer::Instrument ins;
        xm_writer::Sample smp;
        smp.points.assign(40000, 2);
        ins.samples.push_back(smp);
        threeBlocks.instruments.push_back(ins);
    }
    const Case cases[] = {
        {"patterns outgrow the heap", {}, 90000, bigPatterns, load_error::kPatternHeap},
        {"no heap for the sample buffer", {}, 67000, longSample, load_error::kSampleBufferHeap},
        {"EMS blocks run out", {0, 128}, 0, threeBlocks, load_error::kEmsAllocation},
        {"samples fit nowhere", {0, 0}, 70000, threeBlocks, load_error::kSampleMemory},
    };
    for (const Case& c : cases) {
        ModuleMachine m(c.memory);
        if (c.heapLeft) leaveHeap(m.pc().heap, c.heapLeft);
        uint32_t before = m.pc().heap.totalFree();
        EXPECT_EQ(m.load(xm_writer::writeXm(c.song)), c.error) << c.what;
        EXPECT_FALSE(moduleLoaded()) << c.what;
        EXPECT_EQ(m.pc().heap.totalFree(), before) << c.what;
        EXPECT_EQ(m.pc().xms.handlesInUse(), 0) << c.what;
        EXPECT_EQ(m.pc().ems.handlesInUse(), 0) << c.what;
    }
}

// A file cut at any byte of its headers, and at steps through its data, gives an error or a
// Module that is safe to play, and never keeps memory after a failure.
TEST(LoadDriver, FileCutAnywhere) {
    Bytes whole = xm_writer::writeXm(testing_support::smallSong());
    size_t headersEnd = whole.size() - 1000 - 4000;  // before the two samples' data
    ModuleMachine m;
    uint32_t before = m.pc().heap.totalFree();
    for (size_t cut = 0; cut < whole.size(); cut += cut < headersEnd ? 1 : 97) {
        player::PlayerError error = m.load(Bytes(whole.begin(), whole.begin() + long(cut)));
        if (error.ok()) {
            ASSERT_EQ(testing_support::checkUsableModule(), "") << cut;
            releaseModule();
        } else {
            ASSERT_FALSE(moduleLoaded()) << cut;
        }
        ASSERT_EQ(m.pc().heap.totalFree(), before) << cut;
        ASSERT_EQ(m.pc().xms.handlesInUse(), 0) << cut;
    }
}

}  // namespace
