#include "module_checks.h"
#include "module_files.h"

#include "player/loading/module.h"
#include "player/loading/sample_loading.h"

#include <gtest/gtest.h>

namespace {

using namespace player;
using testing_support::MachineMemory;
using testing_support::ModuleMachine;
using Bytes = std::vector<uint8_t>;
using platform::FarPtr;

struct StoredLengthCase {
    const char* what;
    uint32_t length, loopStart, loopLength, limit;
    uint32_t stored, keptLoopLength;
    uint16_t loops;
};

const StoredLengthCase kStoredLengthCases[] = {
    {"data after the loop is cut", 10000, 2000, 4000, 64000, 6000, 4000, 1},
    {"loop of 2 bytes does not loop", 5000, 0, 2, 64000, 5000, 2, 0},
    {"loop of 3 bytes loops", 5000, 0, 3, 64000, 5000, 3, 1},
    {"nothing is cut after a loop at 0", 5000, 0, 100, 64000, 5000, 100, 1},
    {"loop past the data is shortened", 1000, 500, 1000, 64000, 1000, 500, 1},
    {"loop after the data does not loop", 1000, 2000, 100, 64000, 1000, 100, 0},
    {"loop start at the end does not loop", 1000, 1000, 100, 64000, 1000, 100, 0},
    {"conventional limit", 100000, 0, 0, 64000, 64000, 0, 0},
    {"XMS keeps everything", 100000, 0, 0, 0x0FFFFFFF, 100000, 0, 0},
    {"loop ending past the limit keeps the limit", 100000, 1000, 99000, 64000, 64000, 63000, 1},
    {"loop end that overflows 32 bits", 5000, 0xFFFFFFF0u, 0x20, 64000, 5000, 0x20, 0},
    {"huge loop length", 5000, 100, 0xFFFFFFFFu, 64000, 5000, 4900, 1},
    {"empty sample", 0, 0, 0, 64000, 0, 0, 0},
};

TEST(SampleLoading, StoredLengthAndLoopDecision) {
    for (const StoredLengthCase& c : kStoredLengthCases) {
        Sample s;
        s.length = c.length;
        s.loopStart = c.loopStart;
        s.loopLength = c.loopLength;
        decideStoredLength(s, c.limit);
        EXPECT_EQ(s.storedLength, c.stored) << c.what;
        EXPECT_EQ(s.loopLength, c.keptLoopLength) << c.what;
        EXPECT_EQ(s.loops, c.loops) << c.what;
    }
}

TEST(SampleLoading, GuardAreaRepeatsAShortLoop) {
    Module m;
    m.samplesSigned = true;
    Sample s;
    s.storedLength = s.length = 300;
    s.loopStart = 200;
    s.loopLength = 100;
    s.loops = 1;
    Bytes data(300 + kGuardBytes, 0xEE);
    for (int i = 0; i < 300; ++i) data[size_t(i)] = uint8_t(i);
    padSample(s, data.data());
    for (uint32_t k = 0; k < kGuardBytes; ++k) ASSERT_EQ(data[300 + k], uint8_t(200 + k % 100)) << k;
    s.loops = 0;
    padSample(s, data.data());
    EXPECT_EQ(Bytes(data.begin() + 300, data.end()), Bytes(kGuardBytes, 0));
}

TEST(SampleLoading, LoopAtStartOverwritesTheBytesAfterIt) {
    Module m;
    m.samplesSigned = true;
    Sample s;
    s.storedLength = 5000;
    s.loopLength = 100;
    s.loops = 1;
    Bytes data(5000 + kGuardBytes);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7);
    padSample(s, data.data());
    for (uint32_t k = 0; k < kGuardBytes; ++k) ASSERT_EQ(data[100 + k], uint8_t((k % 100) * 7)) << k;
    EXPECT_EQ(data[612], uint8_t(612 * 7));
}

TEST(SampleLoading, Conversions) {
    struct Case {
        const char* what;
        bool delta, isSigned;
        uint8_t bits;
        Bytes raw;
        uint32_t valid;
        Bytes converted;
    };
    const Case cases[] = {
        {"delta 8-bit", true, false, 8, {1, 1, 0xFE, 0x80}, 4, {1, 2, 0, 0x80}},
        {"delta 8-bit, file ends", true, false, 8, {5, 5, 5, 5}, 2, {5, 10, 0, 0}},
        {"delta 16-bit keeps upper bytes", true, false, 16, {0x00, 0x10, 0x00, 0x10, 0x00, 0xE0}, 6, {0x10, 0x20, 0x00}},
        {"delta 16-bit, odd byte missing", true, false, 16, {0x00, 0x10, 0x00, 0x10}, 3, {0x10, 0x00}},
        {"unsigned", false, false, 8, {0x00, 0x80, 0xFF}, 3, {0x80, 0x00, 0x7F}},
        {"signed", false, true, 8, {0x00, 0x80, 0xFF}, 3, {0x00, 0x80, 0xFF}},
        {"signed, file ends", false, true, 8, {0x11, 0x22, 0x33}, 1, {0x11, 0, 0}},
    };
    for (const Case& c : cases) {
        Module m;
        m.samplesDeltaCoded = c.delta;
        m.samplesSigned = c.isSigned;
        Sample s;
        s.bits = c.bits;
        s.storedLength = uint32_t(c.raw.size());
        Bytes data = c.raw;
        convertSampleData(m, s, data.data(), c.valid);
        data.resize(s.storedLength);
        EXPECT_EQ(data, c.converted) << c.what;
        EXPECT_EQ(s.bits, 8) << c.what;
    }
}

// One instrument: an 8-bit looping sample, a 16-bit sample and an empty one.
xm_writer::Song sampleSong() {
    xm_writer::Song s = testing_support::smallSong();
    xm_writer::Instrument& ins = s.instruments[1];
    ins.samples[0].points.clear();
    for (int i = 0; i < 10000; ++i) ins.samples[0].points.push_back(int16_t(i * 97 - 20000));
    ins.samples[0].loopType = 1;
    ins.samples[0].loopStart = 4000;
    ins.samples[0].loopLength = 8000;
    xm_writer::Sample empty;
    ins.samples.push_back(empty);
    ins.sampleMap[90] = 1;
    return s;
}

void expectSampleData(const char* storage) {
    const Module& mod = currentModule();
    // The 8-bit sample: its points, then the loop's first 512 bytes.
    const Sample& a = mod.samples[0];
    ASSERT_EQ(a.storedLength, 800u) << storage;
    Bytes got = testing_support::sampleBytes(a, a.storedLength + kGuardBytes);
    ASSERT_EQ(got.size(), a.storedLength + kGuardBytes) << storage;
    for (uint32_t i = 0; i < 800; ++i) ASSERT_EQ(got[i], uint8_t(i * 3)) << storage << " " << i;
    for (uint32_t k = 0; k < kGuardBytes; ++k) ASSERT_EQ(got[800 + k], uint8_t((200 + k % 600) * 3)) << storage;
    // The 16-bit sample: halved, upper bytes, loop halved.
    const Sample& b = mod.samples[1];
    EXPECT_EQ(b.storedLength, 6000u) << storage;  // 12000 bytes to the loop end, halved
    EXPECT_EQ(b.loopStart, 2000u);
    EXPECT_EQ(b.loopLength, 4000u);
    EXPECT_EQ(b.bits, 8);
    got = testing_support::sampleBytes(b, b.storedLength + kGuardBytes);
    for (uint32_t i = 0; i < 6000; ++i) ASSERT_EQ(got[i], uint8_t(uint16_t(i * 97 - 20000) >> 8)) << storage << i;
    for (uint32_t k = 0; k < kGuardBytes; ++k) ASSERT_EQ(got[6000 + k], got[2000 + k]) << storage;
    // The empty sample: 512 bytes of silence.
    const Sample& c = mod.samples[2];
    EXPECT_EQ(c.storedLength, 0u);
    EXPECT_TRUE(c.hasData());
    EXPECT_EQ(testing_support::sampleBytes(c, kGuardBytes), Bytes(kGuardBytes, 0)) << storage;
    EXPECT_EQ(testing_support::checkUsableModule(), "") << storage;
}

TEST(SampleLoading, EveryStorageHoldsTheSameData) {
    struct Case {
        const char* what;
        MachineMemory memory;
        SampleStorage storage;
    };
    for (Case c : {Case{"XMS", {}, SampleStorage::Xms}, Case{"EMS", {0, 4096}, SampleStorage::Ems},
                   Case{"conventional", {0, 0}, SampleStorage::Conventional}}) {
        ModuleMachine m(c.memory);
        ASSERT_EQ(m.load(xm_writer::writeXm(sampleSong())), 0) << c.what;
        ASSERT_EQ(currentModule().sampleStorage, c.storage) << c.what;
        expectSampleData(c.what);
    }
}

TEST(SampleLoading, AddressesOfDataEndAndLoopStart) {
    for (MachineMemory memory : {MachineMemory{}, MachineMemory{0, 4096}, MachineMemory{0, 0}}) {
        ModuleMachine m(memory);
        ASSERT_EQ(m.load(xm_writer::writeXm(sampleSong())), 0);
        const Sample& a = currentModule().samples[0];
        EXPECT_EQ(a.dataEnd - a.dataStart, 800u);  // loop start 200 + loop length 600
        EXPECT_EQ(a.loopStartAddress - a.dataStart, 200u);
        const Sample& c = currentModule().samples[2];
        EXPECT_EQ(c.dataEnd, c.dataStart);
    }
}

TEST(SampleLoading, EmsSamplesRecordTheirPages) {
    ModuleMachine m({0, 4096});
    ASSERT_EQ(m.load(xm_writer::writeXm(sampleSong())), 0);
    const Module& mod = currentModule();
    EXPECT_NE(mod.samples[0].emsHandle, 0);
    EXPECT_EQ(FarPtr::fromPacked(mod.samples[0].dataStart).segment, platform::layout::kEmsPageFrameSegment);
    EXPECT_EQ(mod.samples[0].emsFirstPage, 0);
    EXPECT_EQ(mod.samples[0].emsLastPage, 0);    // 0..1312
    EXPECT_EQ(mod.samples[1].emsFirstPage, 0);   // from 1312, 12512 bytes
    EXPECT_EQ(mod.samples[1].emsLastPage, 0);
}

TEST(SampleLoading, LongSampleKeepsAllOfItInXmsOnly) {
    for (MachineMemory memory : {MachineMemory{}, MachineMemory{0, 4096}, MachineMemory{0, 0}}) {
        ModuleMachine m(memory);
        xm_writer::Song s = testing_support::smallSong();
        s.instruments[1].samples[0].sixteenBit = false;
        s.instruments[1].samples[0].points = testing_support::ramp(100000, 5);
        ASSERT_EQ(m.load(xm_writer::writeXm(s)), 0);
        const Sample& b = currentModule().samples[1];
        bool xms = currentModule().sampleStorage == SampleStorage::Xms;
        EXPECT_EQ(b.storedLength, xms ? 100000u : 64000u);
        Bytes got = testing_support::sampleBytes(b, b.storedLength);
        for (uint32_t i = 63990; i < b.storedLength; ++i) ASSERT_EQ(got[i], uint8_t(int8_t(i * 5))) << i;
    }
}

TEST(SampleLoading, TruncatedFileLoadsWithSilentEnds) {
    for (MachineMemory memory : {MachineMemory{}, MachineMemory{0, 4096}, MachineMemory{0, 0}}) {
        ModuleMachine m(memory);
        Bytes file = xm_writer::writeXm(sampleSong());
        file.resize(file.size() - 15000);  // into the 16-bit sample's first half
        ASSERT_EQ(m.load(file), 0);
        const Sample& b = currentModule().samples[1];
        Bytes got = testing_support::sampleBytes(b, b.storedLength);
        uint32_t readValues = (20000 - 15000) / 2;
        EXPECT_EQ(got[readValues - 1], uint8_t(uint16_t((readValues - 1) * 97 - 20000) >> 8));
        for (uint32_t i = readValues; i < b.storedLength; ++i) ASSERT_EQ(got[i], 0) << i;
        EXPECT_EQ(testing_support::checkUsableModule(), "");
    }
}

TEST(SampleLoading, DeclaredLengthsPastTheFile) {
    ModuleMachine m;
    xm_writer::Song s = testing_support::smallSong();
    s.instruments[1].samples[0].lengthField = 300000;
    ASSERT_EQ(m.load(xm_writer::writeXm(s)), 0);
    EXPECT_EQ(currentModule().samples[1].storedLength, 150000u);
    EXPECT_EQ(testing_support::checkUsableModule(), "");
    s.instruments[1].samples[0].lengthField = 0xFFFFFFFF;
    EXPECT_EQ(m.load(xm_writer::writeXm(s)), load_error::kSampleMemory);
}

}  // namespace
