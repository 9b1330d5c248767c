#include "module_checks.h"
#include "module_files.h"
#include "player/loading/load_driver.h"
#include "player/loading/module.h"
#include "player/loading/sample_loading.h"

#include <gtest/gtest.h>

#include <iterator>

namespace {

using namespace player;
using testing_support::MachineMemory;
using testing_support::ModuleMachine;
using Bytes = std::vector<uint8_t>;
using platform::FarPtr;

// A machine's memory and the storage the samples land in on it.
struct StorageCase {
    const char* what;
    MachineMemory memory;
    SampleStorage storage;
};

const StorageCase kEveryStorage[] = {
    {"XMS", {}, SampleStorage::Xms},
    {"EMS", {0, 4096}, SampleStorage::Ems},
    {"conventional", {0, 0}, SampleStorage::Conventional},
};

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
    for (const StorageCase& c : kEveryStorage) {
        ModuleMachine m(c.memory);
        ASSERT_EQ(m.load(xm_writer::writeXm(sampleSong())), player::LoadError::None) << c.what;
        ASSERT_EQ(currentModule().sampleStorage, c.storage) << c.what;
        expectSampleData(c.what);
    }
}

// ModPlug's ADPCM samples: 16 deltas and a 4-bit index per point, decoded to their points in
// every storage, with the loop and its guard area as for any sample. The file position moves
// past the packed data only, so the next instrument's sample is found where it is.
TEST(SampleLoading, ModPlugAdpcmSamplesAreDecoded) {
    xm_writer::Sample packed;
    packed.modPlugAdpcm = true;
    int16_t v = 0;
    for (int i = 0; i < 999; ++i) {  // an odd count: the last byte holds one index
        static constexpr int8_t kSteps[] = {1, 2, 4, 8, -8, -4, -2, -1, 16, -16, 0};
        v = int16_t(v + kSteps[size_t(i) % std::size(kSteps)]);
        packed.points.push_back(v);
    }
    packed.loopType = 1;
    packed.loopStart = 100;
    packed.loopLength = 50;  // 50 points: shorter than the guard area, so it repeats there
    xm_writer::Song song = testing_support::smallSong();
    song.instruments[0].samples = {packed};
    for (const StorageCase& c : kEveryStorage) {
        ModuleMachine m(c.memory);
        ASSERT_EQ(m.load(xm_writer::writeXm(song)), player::LoadError::None) << c.what;
        ASSERT_EQ(currentModule().sampleStorage, c.storage) << c.what;
        const Sample& a = currentModule().samples[0];
        EXPECT_EQ(a.length, 999u) << c.what;
        ASSERT_EQ(a.storedLength, 150u) << c.what;  // cut after the loop's end
        Bytes got = testing_support::sampleBytes(a, a.storedLength + kGuardBytes);
        for (uint32_t i = 0; i < 150; ++i) ASSERT_EQ(got[i], uint8_t(packed.points[i])) << c.what << " " << i;
        for (uint32_t k = 0; k < kGuardBytes; ++k) ASSERT_EQ(got[150 + k], uint8_t(packed.points[100 + k % 50])) << c.what;
        const Sample& b = currentModule().samples[1];
        ASSERT_EQ(b.length, 4000u) << c.what;
        got = testing_support::sampleBytes(b, b.storedLength);
        EXPECT_EQ(got[1], uint8_t(uint16_t(30 - 30000) >> 8)) << c.what << ": the next instrument's sample";
        EXPECT_EQ(loadWarning(), "") << c.what;
        EXPECT_EQ(testing_support::checkUsableModule(), "") << c.what;
    }
}

// An ADPCM sample the file ends inside keeps the points its bytes give.
TEST(SampleLoading, ModPlugAdpcmSampleCutByTheFile) {
    xm_writer::Song song = testing_support::smallSong();
    song.instruments.resize(1);
    xm_writer::Sample& packed = song.instruments[0].samples[0];
    packed = {};
    packed.modPlugAdpcm = true;
    packed.points.assign(1000, 4);
    Bytes file = xm_writer::writeXm(song);
    file.resize(file.size() - 400);  // 16 + 500 bytes of data: 100 of them are left
    ModuleMachine m;
    ASSERT_EQ(m.load(file), player::LoadError::None);
    EXPECT_EQ(currentModule().samples[0].length, 200u);
    EXPECT_EQ(currentModule().samples[0].storedLength, 200u);
    EXPECT_EQ(loadWarning(), "the file ends inside instrument 1; 1 instrument is silent");
}

TEST(SampleLoading, AddressesOfDataEndAndLoopStart) {
    for (MachineMemory memory : {MachineMemory{}, MachineMemory{0, 4096}, MachineMemory{0, 0}}) {
        ModuleMachine m(memory);
        ASSERT_EQ(m.load(xm_writer::writeXm(sampleSong())), player::LoadError::None);
        const Sample& a = currentModule().samples[0];
        EXPECT_EQ(a.dataEnd - a.dataStart, 800u);  // loop start 200 + loop length 600
        EXPECT_EQ(a.loopStartAddress - a.dataStart, 200u);
        const Sample& c = currentModule().samples[2];
        EXPECT_EQ(c.dataEnd, c.dataStart);
    }
}

TEST(SampleLoading, EmsSamplesRecordTheirPages) {
    ModuleMachine m({0, 4096});
    ASSERT_EQ(m.load(xm_writer::writeXm(sampleSong())), player::LoadError::None);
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
        ASSERT_EQ(m.load(xm_writer::writeXm(s)), player::LoadError::None);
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
        ASSERT_EQ(m.load(file), player::LoadError::None);
        const Sample& b = currentModule().samples[1];
        Bytes got = testing_support::sampleBytes(b, b.storedLength);
        uint32_t readValues = (20000 - 15000) / 2;
        // Cut where the file ends.
        ASSERT_EQ(b.storedLength, readValues);
        EXPECT_EQ(got[readValues - 1], uint8_t(uint16_t((readValues - 1) * 97 - 20000) >> 8));
        EXPECT_EQ(testing_support::checkUsableModule(), "");
    }
}

// A length past the end of the file is what a cut file declares: the sample keeps what the file
// holds (so no memory is asked for the rest), and the load says the file is cut.
TEST(SampleLoading, DeclaredLengthsPastTheFile) {
    for (uint32_t declared : {300000u, 0xFFFFFFFFu}) {
        ModuleMachine m;
        xm_writer::Song s = testing_support::smallSong();
        s.instruments[1].samples[0].lengthField = declared;
        ASSERT_EQ(m.load(xm_writer::writeXm(s)), player::LoadError::None) << declared;
        EXPECT_EQ(currentModule().samples[1].storedLength, 2000u) << declared;
        EXPECT_EQ(loadWarning(), "the file ends inside instrument 2; 1 instrument is silent") << declared;
        EXPECT_EQ(testing_support::checkUsableModule(), "") << declared;
    }
}

// ---- Ping-pong loops ------------------------------------------------------------------------

// The source point that unrolled position q of a ping-pong loop [start, start + points) holds:
// the loop forward, then backward with each turning point heard twice, over and over. The
// guard area continues the same way.
uint32_t pingPongSource(uint32_t q, uint32_t start, uint32_t points) {
    if (q < start) return q;
    uint32_t t = (q - start) % (2 * points);
    return t < points ? start + t : start + 2 * points - 1 - t;
}

struct PingPongDecisionCase {
    const char* what;
    uint8_t bits;
    uint32_t length, loopStart, loopLength, limit;
    uint32_t stored, keptLoopLength, room;
    bool pingPong;
};

// Lengths in file bytes, as the decision sees them.
const PingPongDecisionCase kPingPongDecisionCases[] = {
    {"8-bit: cut at the loop end, room for the mirror", 8, 1000, 200, 500, 64000, 700, 500, 1200, true},
    {"8-bit loop at 0: the data after it is cut too", 8, 5000, 0, 100, 64000, 100, 100, 200, true},
    {"8-bit loop past the data: shortened, then mirrored", 8, 1000, 500, 1000, 64000, 1000, 500, 1500, true},
    {"8-bit loop of 3 points", 8, 1000, 200, 3, 64000, 203, 3, 206, true},
    {"8-bit loop of 2 points does not loop at all", 8, 1000, 200, 2, 64000, 202, 2, 202, false},
    {"unrolled data just fits the limit", 8, 64000, 40000, 12000, 64000, 52000, 12000, 64000, true},
    {"one byte over the limit: forward", 8, 64000, 40000, 12001, 64000, 52001, 12001, 52001, false},
    {"loop ending at the limit: forward", 8, 64000, 63000, 1000, 64000, 64000, 1000, 64000, false},
    {"loop ending at the limit, XMS: unrolled", 8, 64000, 63000, 1000, 0x0FFFFFFF, 64000, 1000, 65000, true},
    {"16-bit: the halved data has the room", 16, 128000, 0, 128000, 64000, 64000, 64000, 64000, true},
    {"16-bit loop of 2 points: forward", 16, 1000, 200, 4, 64000, 204, 4, 204, false},
    {"16-bit loop of 3 points", 16, 1000, 200, 6, 64000, 206, 6, 206, true},
};

TEST(SampleLoading, PingPongLoopDecision) {
    for (const PingPongDecisionCase& c : kPingPongDecisionCases) {
        Sample s;
        s.bits = c.bits;
        s.length = c.length;
        s.loopStart = c.loopStart;
        s.loopLength = c.loopLength;
        s.pingPong = true;
        decideStoredLength(s, c.limit);
        EXPECT_EQ(s.storedLength, c.stored) << c.what;
        EXPECT_EQ(s.loopLength, c.keptLoopLength) << c.what;
        EXPECT_EQ(sampleRoom(s), c.room) << c.what;
        EXPECT_EQ(s.pingPong, c.pingPong) << c.what;
        EXPECT_LE(sampleRoom(s), c.limit) << c.what;
    }
}

TEST(SampleLoading, PingPongLoopIsMirroredWithItsTurningPoints) {
    struct Case {
        const char* what;
        uint32_t stored, loopStart, loopLength;
        Bytes unrolled;
        bool pingPong;
    };
    const Case cases[] = {
        {"5 points from 3", 8, 3, 5, {0, 1, 2, 3, 4, 5, 6, 7, 7, 6, 5, 4, 3}, true},
        {"3 points from 0", 3, 0, 3, {0, 1, 2, 2, 1, 0}, true},
        {"2 points: nothing to mirror", 5, 3, 2, {0, 1, 2, 3, 4}, false},
    };
    for (const Case& c : cases) {
        Sample s;
        s.storedLength = c.stored;
        s.loopStart = c.loopStart;
        s.loopLength = c.loopLength;
        s.loops = 1;
        s.pingPong = true;
        Bytes data(16, 0xEE);
        for (uint32_t i = 0; i < c.stored; ++i) data[i] = uint8_t(i);
        unrollPingPongLoop(s, data.data());
        EXPECT_EQ(Bytes(data.begin(), data.begin() + s.storedLength), c.unrolled) << c.what;
        EXPECT_EQ(data[s.storedLength], 0xEE) << c.what;  // nothing written past the room
        EXPECT_EQ(s.loopStart + s.loopLength, s.storedLength) << c.what;
        EXPECT_EQ(s.pingPong, c.pingPong) << c.what;
    }
}

// An 8-bit ping-pong loop of 600 points from point 200 of 1000, a 16-bit one of 1000 points
// from point 200 of 2000 and, after them, a sample without a loop whose data must stay whole.
xm_writer::Song pingPongSong() {
    xm_writer::Song s = testing_support::smallSong();
    xm_writer::Sample& a = s.instruments[0].samples[0];
    a.loopType = 2;
    xm_writer::Sample& b = s.instruments[1].samples[0];
    b.loopType = 2;
    b.loopStart = 400;
    b.loopLength = 2000;
    xm_writer::Instrument plain;
    xm_writer::Sample c;
    c.points = testing_support::ramp(300, 5, 1);
    plain.samples.push_back(c);
    s.instruments.push_back(plain);
    return s;
}

void expectPingPongData(const char* storage) {
    const Module& mod = currentModule();
    struct Want {
        uint32_t stored, loopStart, loopLength, points;
        uint8_t (*point)(uint32_t);
    };
    const Want wants[] = {
        {1400, 200, 1200, 600, [](uint32_t i) { return uint8_t(i * 3); }},
        {2200, 200, 2000, 1000, [](uint32_t i) { return uint8_t(uint16_t(i * 30 - 30000) >> 8); }},
    };
    for (int k = 0; k < 2; ++k) {
        const Want& w = wants[k];
        const Sample& s = mod.samples[size_t(k)];
        SCOPED_TRACE(std::string(storage) + ", sample " + std::to_string(k));
        EXPECT_TRUE(s.pingPong);
        EXPECT_EQ(s.loops, 1);
        EXPECT_EQ(s.storedLength, w.stored);
        EXPECT_EQ(s.loopStart, w.loopStart);
        EXPECT_EQ(s.loopLength, w.loopLength);
        EXPECT_EQ(s.dataEnd - s.dataStart, w.stored);
        EXPECT_EQ(s.loopStartAddress - s.dataStart, w.loopStart);
        Bytes got = testing_support::sampleBytes(s, s.storedLength + kGuardBytes);
        ASSERT_EQ(got.size(), s.storedLength + kGuardBytes);
        for (uint32_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(got[i], w.point(pingPongSource(i, w.loopStart, w.points))) << i;
    }
    const Sample& c = mod.samples[2];
    Bytes got = testing_support::sampleBytes(c, c.storedLength + kGuardBytes);
    ASSERT_EQ(got.size(), 300 + kGuardBytes) << storage;
    for (uint32_t i = 0; i < 300; ++i) ASSERT_EQ(got[i], uint8_t(1 + 5 * i)) << storage << " " << i;
    EXPECT_EQ(Bytes(got.begin() + 300, got.end()), Bytes(kGuardBytes, 0)) << storage;
    EXPECT_EQ(testing_support::checkUsableModule(), "") << storage;
}

TEST(SampleLoading, PingPongLoopsAreUnrolledInEveryStorage) {
    for (const StorageCase& c : kEveryStorage) {
        ModuleMachine m(c.memory);
        ASSERT_EQ(m.load(xm_writer::writeXm(pingPongSong())), player::LoadError::None) << c.what;
        ASSERT_EQ(currentModule().sampleStorage, c.storage) << c.what;
        expectPingPongData(c.what);
    }
}

// 8-bit loops at the end of the 64000 bytes that segment addressing holds: one whose unrolled
// data ends exactly there, and one that ends there itself and so stays forward except in XMS.
TEST(SampleLoading, PingPongLoopsAtTheStorageLimit) {
    struct Case {
        const char* what;
        MachineMemory memory;
        uint32_t length, loopStart, loopLength;
        bool pingPong;
        uint32_t stored;
    };
    const Case cases[] = {
        {"fits, XMS", {}, 52000, 40000, 12000, true, 64000},
        {"fits, EMS", {0, 4096}, 52000, 40000, 12000, true, 64000},
        {"fits, conventional", {0, 0}, 52000, 40000, 12000, true, 64000},
        {"at the limit, XMS", {}, 64000, 63000, 1000, true, 65000},
        {"at the limit, EMS", {0, 4096}, 64000, 63000, 1000, false, 64000},
        {"at the limit, conventional", {0, 0}, 64000, 63000, 1000, false, 64000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModuleMachine m(c.memory);
        xm_writer::Song song = testing_support::smallSong();
        xm_writer::Sample& a = song.instruments[0].samples[0];
        a.points = testing_support::ramp(c.length, 5);
        a.loopType = 2;
        a.loopStart = c.loopStart;
        a.loopLength = c.loopLength;
        ASSERT_EQ(m.load(xm_writer::writeXm(song)), player::LoadError::None);
        const Sample& s = currentModule().samples[0];
        EXPECT_EQ(s.pingPong, c.pingPong);
        EXPECT_EQ(s.storedLength, c.stored);
        EXPECT_EQ(s.loopLength, c.pingPong ? 2 * c.loopLength : c.loopLength);
        EXPECT_EQ(testing_support::checkUsableModule(), "");
        Bytes got = testing_support::sampleBytes(s, s.storedLength + kGuardBytes);
        ASSERT_EQ(got.size(), s.storedLength + kGuardBytes);
        uint32_t span = c.pingPong ? c.loopLength : 0;
        for (uint32_t i = c.loopStart - 10; i < got.size(); ++i) {
            uint32_t from = span ? pingPongSource(i, c.loopStart, span)
                                 : (i < c.stored ? i : c.loopStart + (i - c.loopStart) % c.loopLength);
            ASSERT_EQ(got[i], uint8_t(int8_t(from * 5))) << i;
        }
    }
}

}  // namespace
