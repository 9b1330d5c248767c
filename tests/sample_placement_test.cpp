#include "module_checks.h"
#include "module_files.h"
#include "player/loading/load_context.h"
#include "player/loading/module.h"
#include "player/loading/sample_placement.h"

#include <gtest/gtest.h>

namespace {

using namespace player;
using testing_support::MachineMemory;
using testing_support::ModuleMachine;

// Takes heap blocks until the largest free block is about `bytes`.
void leaveHeap(platform::Heap& heap, uint32_t bytes) {
    while (heap.largestFree() > bytes + 8) {
        uint32_t take = std::min<uint32_t>(platform::Heap::kMaxBlock, (heap.largestFree() - bytes) & ~7u);
        if (heap.allocate(take).isNull()) break;
    }
}

// `count` instruments of one 8-bit sample each, `total` sample bytes in all.
xm_writer::Song songWithSamples(int count, uint32_t total) {
    xm_writer::Song s = testing_support::smallSong();
    s.instruments.clear();
    for (int i = 0; i < count; ++i) {
        xm_writer::Instrument ins;
        xm_writer::Sample smp;
        uint32_t bytes = total / uint32_t(count) + (i == count - 1 ? total % uint32_t(count) : 0);
        smp.points.assign(bytes, 0);
        ins.samples.push_back(smp);
        s.instruments.push_back(ins);
    }
    return s;
}

struct PlacementCase {
    const char* what;
    MachineMemory memory;
    bool shortHeap;
    SampleStorage storage;
    player::PlayerError error;
    const char* message;
};

// A module of 4 samples and 200 KB: it needs 204 KB.
const PlacementCase kPlacementCases[] = {
    {"XMS first, even with heap enough", {16384, 4096}, false, SampleStorage::Xms, {}, ""},
    {"Windows, heap enough", {16384, 4096, false, true}, false, SampleStorage::Conventional, {},
     "XMS unavailable. EMS unavailable"},
    {"Windows, heap short: EMS", {16384, 4096, false, true}, true, SampleStorage::Ems, {}, ""},
    {"Windows, heap and EMS short", {16384, 64, false, true}, true, SampleStorage::None, player::load_error::kSampleMemory,
     "XMS unavailable. EMS insufficient by 140 KB"},
    {"protected mode: EMS", {16384, 4096, true}, false, SampleStorage::Ems, {}, ""},
    {"protected mode, no EMS, heap enough", {16384, 0, true}, false, SampleStorage::Conventional, {},
     "XMS unavailable. EMS unavailable"},
    {"XMS short, EMS", {100, 4096}, false, SampleStorage::Ems, {}, ""},
    {"XMS short, no EMS, heap enough", {100, 0}, false, SampleStorage::Conventional, {},
     "XMS insufficient by 104 KB. EMS unavailable"},
    {"XMS and EMS short, heap short", {100, 64}, true, SampleStorage::None, player::load_error::kSampleMemory,
     "XMS insufficient by 104 KB. EMS insufficient by 140 KB"},
    {"no XMS, no EMS, heap enough", {0, 0}, false, SampleStorage::Conventional, {}, "EMS unavailable"},
    {"no XMS, no EMS, heap short", {0, 0}, true, SampleStorage::None, player::load_error::kSampleMemory, "EMS unavailable"},
    {"no XMS, EMS", {0, 4096}, true, SampleStorage::Ems, {}, ""},
};

TEST(SamplePlacement, Combinations) {
    for (const PlacementCase& c : kPlacementCases) {
        ModuleMachine m(c.memory);
        if (c.shortHeap) leaveHeap(m.pc().heap, 150000);
        uint32_t before = m.pc().heap.totalFree();
        player::PlayerError error = m.load(xm_writer::writeXm(songWithSamples(4, 200 * 1024)));
        EXPECT_EQ(error, c.error) << c.what;
        EXPECT_EQ(loadMessage(), c.message) << c.what;
        if (c.error.ok()) {
            EXPECT_EQ(currentModule().sampleStorage, c.storage) << c.what;
            EXPECT_EQ(testing_support::checkUsableModule(), "") << c.what;
        } else {
            EXPECT_FALSE(moduleLoaded()) << c.what;
            EXPECT_EQ(m.pc().heap.totalFree(), before) << c.what;
            EXPECT_EQ(m.pc().xms.handlesInUse(), 0) << c.what;
            EXPECT_EQ(m.pc().ems.handlesInUse(), 0) << c.what;
        }
    }
}

TEST(SamplePlacement, NeededSizeCountsOneKilobyteMorePerSample) {
    EXPECT_EQ(neededKilobytes(1048576, 40), 1064u);
    EXPECT_EQ(neededKilobytes(0, 0), 0u);
    EXPECT_EQ(neededKilobytes(1000, 1), 2u);     // 1000 bytes and the guard area
    EXPECT_EQ(neededKilobytes(1023, 2), 2u);
    EXPECT_EQ(neededKilobytes(0xFFFFFFFF, 128), 4194431u);  // no 16-bit wrap
}

TEST(SamplePlacement, FortySamplesOfOneMegabyte) {
    ModuleMachine m({1000, 0});
    EXPECT_EQ(m.load(xm_writer::writeXm(songWithSamples(40, 1048576))), load_error::kSampleMemory);
    EXPECT_EQ(loadMessage(), "XMS insufficient by 64 KB. EMS unavailable");
}

TEST(SamplePlacement, XmsBlockIsHeldUntilReleased) {
    ModuleMachine m;
    ASSERT_EQ(m.load(xm_writer::writeXm(songWithSamples(4, 200 * 1024))), player::LoadError::None);
    EXPECT_EQ(m.pc().xms.handlesInUse(), 1);
    EXPECT_TRUE(drivers::flatRealModeActive());
    EXPECT_EQ(xmsSampleBlock().kilobytes, 204u);
    releaseModule();
    EXPECT_EQ(m.pc().xms.handlesInUse(), 0);
    releaseModule();  // harmless again
    EXPECT_EQ(m.pc().xms.handlesInUse(), 0);
}

TEST(SamplePlacement, EmptyWindirStillMeansWindows) {
    ModuleMachine m;
    m.pc().dos.setEnvironment({{"PATH", "C:\\"}, {"windir", ""}});
    ASSERT_EQ(m.load(xm_writer::writeXm(songWithSamples(2, 2048))), player::LoadError::None);
    EXPECT_EQ(loadMessage(), "XMS unavailable. EMS unavailable");
}

// Two 8-bit ping-pong samples, 60000 bytes in the file: 40000 looping from 0, whose unrolled
// 79998 bytes only XMS takes (segment addressing keeps the loop forward), and 20000 looping
// from 10000, unrolled to 29998 everywhere. XMS needs (109996 SHR 10) + 2 = 109 KB, EMS
// (69998 SHR 10) + 2 = 70 KB.
xm_writer::Song pingPongSamples() {
    xm_writer::Song s = songWithSamples(2, 0);
    const uint32_t lengths[] = {40000, 20000}, loopStarts[] = {0, 10000};
    for (size_t i = 0; i < 2; ++i) {
        xm_writer::Sample& smp = s.instruments[i].samples[0];
        smp.points.assign(lengths[i], 0);
        smp.loopType = 2;
        smp.loopStart = loopStarts[i];
        smp.loopLength = lengths[i] - loopStarts[i];
    }
    return s;
}

TEST(SamplePlacement, UnrolledPingPongLoopsAreCountedInTheNeededSize) {
    struct Case {
        const char* what;
        MachineMemory memory;
        SampleStorage storage;
        const char* message;
        bool firstUnrolled;
    };
    const Case cases[] = {
        {"XMS of exactly 109 KB", {109, 0}, SampleStorage::Xms, "", true},
        {"XMS short by 1 KB: EMS", {108, 4096}, SampleStorage::Ems, "", false},
        {"XMS and EMS short: conventional", {108, 64}, SampleStorage::Conventional,
         "XMS insufficient by 1 KB. EMS insufficient by 6 KB", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModuleMachine m(c.memory);
        ASSERT_EQ(m.load(xm_writer::writeXm(pingPongSamples())), player::LoadError::None);
        EXPECT_EQ(currentModule().sampleStorage, c.storage);
        EXPECT_EQ(loadMessage(), c.message);
        if (c.storage == SampleStorage::Xms) {
            EXPECT_EQ(xmsSampleBlock().kilobytes, 109u);
        }
        const Sample& first = currentModule().samples[0];
        EXPECT_EQ(first.pingPong, c.firstUnrolled);
        EXPECT_EQ(first.storedLength, c.firstUnrolled ? 80000u : 40000u);
        EXPECT_EQ(currentModule().samples[1].storedLength, 30000u);
        EXPECT_EQ(testing_support::checkUsableModule(), "");
    }
}

}  // namespace
