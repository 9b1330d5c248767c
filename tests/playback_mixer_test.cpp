// The mixer: volume table formula, one block of every variant against a frame-by-frame
// model of the stepping, the block end (wrap and stop), clipping, 8-bit conversion and
// smoothing.
#include "player/loading/module.h"
#include "player/playback/fine_volume_table.h"
#include "player/playback/mixer.h"
#include "player/playback/mixer_dispatch.h"
#include "player/playback/player_state.h"
#include "test_machine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace playback;

struct MixerFixture : ::testing::Test {
    testing_support::TestMachine tm;
    void SetUp() override {
        ASSERT_TRUE(allocateMixerTables());
        settings().amplification = 31;
        settings().outputMode = 1;
        player::currentModule().lastChannel = 1;
        buildVolumeTable();
    }
    // Sample bytes in conventional memory; returns their linear address.
    uint32_t placeSample(const std::vector<int8_t>& bytes) {
        platform::FarPtr at = tm.machine.heap.allocate(uint32_t(bytes.size()));
        std::memcpy(tm.machine.heap.host(at), bytes.data(), bytes.size());
        return at.linear();
    }
};

TEST_F(MixerFixture, VolumeTableFollowsTheFormula) {
    // With amplification 31 and two channels, stereo entries are 4 x S x v, mono 2 x S x v.
    EXPECT_EQ(volumeTableEntry(10, 5, 31, 1, true), 200);
    EXPECT_EQ(volumeTableEntry(10, 0xFB, 31, 1, true), -200);
    EXPECT_EQ(volumeTableEntry(64, 0x80, 31, 1, false), -16384);
    // Three channels: trunc(7 x 64 x 31 x 8 / 93) towards zero, both signs.
    EXPECT_EQ(volumeTableEntry(64, 7, 31, 2, true), 1194);
    EXPECT_EQ(volumeTableEntry(64, 0xF9, 31, 2, true), -1194);
    // Last channel 0 (the table the load builds first) halves the scale once more.
    EXPECT_EQ(volumeTableEntry(10, 5, 31, 0, true), 200);
    // Too large for 16 bits: the low 16 bits are kept. 127 x 64 x 255 x 8 / 62 = 267437.
    EXPECT_EQ(volumeTableEntry(64, 127, 255, 1, true), int16_t(uint16_t(267437 & 0xFFFF)));
    EXPECT_EQ(playerState().mixer.volumeTable[10 * 256 + 5], 200);
}

TEST_F(MixerFixture, FineVolumeEntriesRoundToTheNearest) {
    struct Case {
        const char* name;
        int fineVolume;
        uint8_t sampleByte, amplification;
        uint32_t lastChannel;
        bool stereo;
        int16_t entry;
    };
    // With amplification 31 and two channels, stereo entries are S x w / 16.
    const Case cases[] = {
        {"a whole step: as the volume table", 640, 5, 31, 1, true, 200},
        {"a 64th of a step, 7.94 up", 1, 127, 31, 1, true, 8},
        {"and its negative", 1, 0x81, 31, 1, true, -8},
        {"a half up, away from zero", 8, 1, 31, 1, true, 1},
        {"a half down, away from zero", 24, 0xFF, 31, 1, true, -2},
        {"three channels: 1195.2, where the volume table cuts 1194.7 to 1194", 4096, 7, 31, 2, true, 1195},
        {"mono", 4096, 0x80, 31, 1, false, -16384},
        {"too large for 16 bits: limited", 4096, 127, 255, 1, true, 32767},
        {"too small for 16 bits: limited", 4096, 0x80, 255, 1, true, -32768},
    };
    for (const Case& k : cases)
        EXPECT_EQ(fineVolumeEntry(k.fineVolume, k.sampleByte, k.amplification, k.lastChannel, k.stereo), k.entry) << k.name;
}

// The fine table is built a row at a time from sums: every entry against the formula, in the
// settings that move its scale; and only when a start asks for it.
TEST_F(MixerFixture, FineVolumeTableHoldsTheFormulaEverywhere) {
    ASSERT_TRUE(allocateFineVolumeTable());
    settings().volumeResolution = VolumeResolution::Fine;
    MixerState& m = playerState().mixer;
    struct Setting {
        uint8_t amplification;
        uint32_t lastChannel;
        uint8_t outputMode;
    };
    for (Setting k : {Setting{31, 1, 1}, Setting{50, 7, 1}, Setting{79, 31, 3}, Setting{255, 0, 1}, Setting{1, 2, 3}}) {
        settings().amplification = k.amplification;
        settings().outputMode = k.outputMode;
        player::currentModule().lastChannel = uint16_t(k.lastChannel);
        buildVolumeTable();
        EXPECT_EQ(m.rows, nullptr);
        readyVolumeRows();
        ASSERT_EQ(m.rows, m.fineVolumeTable.get());
        uint32_t wrong = 0;
        for (int w = 0; w < kFineRows; ++w)
            for (int b = 0; b < 256; ++b)
                if (m.rows[w * 256 + b] != fineVolumeEntry(w, uint8_t(b), k.amplification, k.lastChannel, isStereo(k.outputMode)))
                    ++wrong;
        EXPECT_EQ(wrong, 0u) << "amplification " << int(k.amplification) << " last channel " << k.lastChannel;
    }
    // Whole steps index the volume table again.
    settings().volumeResolution = VolumeResolution::Whole;
    buildVolumeTable();
    EXPECT_EQ(m.rows, m.volumeTable);
}

TEST_F(MixerFixture, PlainStereoBlockByHand) {
    std::vector<int8_t> data(64 + 512, 0);
    for (int i = 0; i < 64; ++i) data[i] = int8_t(i + 1);
    uint32_t at = placeSample(data);
    Channel c;
    c.active = true;
    c.position = at;
    c.end = at + 64;
    c.step = 0x80000001;  // 1.5
    c.leftVolume = 10;
    c.rightVolume = 20;
    mixVoice(c, true, true, SampleAddressing::Linear, {});
    const int32_t* acc = playerState().mixer.accumulators;
    // Bytes at positions 0, 1, 3, 4, 6, ...: values 1, 2, 4, 5, 7, ...
    EXPECT_EQ(acc[0], 40);
    EXPECT_EQ(acc[1], 80);
    EXPECT_EQ(acc[2], 80);
    EXPECT_EQ(acc[4], 160);
    EXPECT_EQ(acc[6], 200);
    EXPECT_EQ(c.position, at + 24);
    EXPECT_EQ(c.fraction, 0u);
    EXPECT_TRUE(c.active);
}

// A frame-by-frame model of one voice's block, written from the stepping rules.
struct Reference {
    std::vector<int32_t> acc;
    uint32_t moved = 0;
};

Reference referenceBlock(Channel c, const int8_t* data, const int16_t* table, bool stereo, bool surround,
                         bool interp, const std::vector<int32_t>& before, bool store) {
    Reference r;
    r.acc = store ? std::vector<int32_t>(before.size(), 0) : before;
    auto entry = [&](int v, int8_t b) { return int32_t(table[v * 256 + uint8_t(b)]); };
    auto out = [&](int frame, int32_t l, int32_t rt) {
        if (!stereo) {
            r.acc[frame] += l;
        } else if (surround) {
            r.acc[2 * frame] += -l;
            r.acc[2 * frame + 1] += l;
        } else {
            r.acc[2 * frame] += l;
            r.acc[2 * frame + 1] += rt;
        }
    };
    const bool twoSides = stereo && !surround;
    uint32_t pos = 0;
    for (int f = 0; f < 16; ++f) {
        if (!interp) {
            int8_t b = data[pos];
            pos += c.step & 0xFFFF;
            out(f, entry(twoSides ? c.leftVolume : c.mixVolume, b), entry(c.rightVolume, b));
        } else {
            out(f, c.leftRamp, c.rightRamp);
            c.leftRamp += c.leftRampStep;
            c.rightRamp += c.rightRampStep;
        }
        uint64_t sum = uint64_t(c.fraction) + (c.step & 0xFFFF0000u);
        c.fraction = uint32_t(sum);
        if (sum >> 32) {
            ++pos;
            if (interp) {
                int8_t b = data[pos];
                int32_t n = entry(twoSides ? c.leftVolume : c.mixVolume, b);
                c.leftRamp = c.lastLeft;
                c.leftRampStep = int32_t(int64_t(n - c.lastLeft) * c.interpolationFactor) >> 12;
                c.lastLeft = n;
                if (twoSides) {
                    n = entry(c.rightVolume, b);
                    c.rightRamp = c.lastRight;
                    c.rightRampStep = int32_t(int64_t(n - c.lastRight) * c.interpolationFactor) >> 12;
                    c.lastRight = n;
                }
            }
        }
    }
    r.moved = pos;
    return r;
}

TEST_F(MixerFixture, EveryVariantMatchesTheFrameModel) {
    std::vector<int8_t> data(4096 + 512);
    uint32_t seed = 7;
    for (auto& b : data) b = int8_t((seed = seed * 134775813u + 1) >> 24);
    uint32_t at = placeSample(data);
    struct Case {
        bool stereo, surround, interp, store;
        uint32_t step;
    };
    const Case cases[] = {
        {true, false, false, true, 0x40000002},  {true, false, false, false, 0x12340000},
        {true, true, false, true, 0x80000001},   {true, true, false, false, 0x00010000},
        {true, false, true, true, 0x60000000},   {true, false, true, false, 0x20000000},
        {true, true, true, true, 0xC0000000},    {true, true, true, false, 0x10000000},
        {false, false, false, true, 0x30000003}, {false, false, false, false, 0x00000001},
        {false, false, true, true, 0x90000000},  {false, false, true, false, 0x08000000},
    };
    for (const Case& k : cases) {
        for (uint8_t m : {0, 1}) {
            settings().outputMode = k.stereo ? m : uint8_t(2 + m);
            buildVolumeTable();
            Channel c;
            c.active = true;
            c.position = at + 100;
            c.end = at + 4000;
            c.fraction = 0x70000000;
            c.step = k.step;
            c.surround = k.surround;
            c.interpolate = k.interp;
            c.interpolationFactor = (k.step >> 16) * 4096 / 65536;
            c.mixVolume = 33;
            c.leftVolume = 17;
            c.rightVolume = 64;
            c.leftRamp = 120;
            c.lastLeft = 300;
            c.leftRampStep = -7;
            c.rightRamp = -50;
            c.lastRight = 10;
            c.rightRampStep = 3;
            int32_t* acc = playerState().mixer.accumulators;
            std::vector<int32_t> before(k.stereo ? 32 : 16);
            for (size_t i = 0; i < before.size(); ++i) acc[i] = before[i] = int32_t(i * 1000) - 9000;
            Reference want = referenceBlock(c, data.data() + 100, playerState().mixer.volumeTable, k.stereo, k.surround,
                                            k.interp, before, k.store);
            mixVoice(c, k.store, k.stereo, SampleAddressing::Linear, {});
            SCOPED_TRACE(::testing::Message() << "stereo " << k.stereo << " surround " << k.surround << " interp "
                                              << k.interp << " store " << k.store);
            EXPECT_EQ(std::vector<int32_t>(acc, acc + before.size()), want.acc);
            EXPECT_EQ(c.position, at + 100 + want.moved);
        }
    }
}

// Linear interpolation at steps below and above one byte, in every layout: each frame on the
// line between the table values of the bytes around its position, to within two units (the
// fraction is cut to 15 bits and the product rounded down).
TEST_F(MixerFixture, LinearInterpolationFollowsTheLineBetweenBytes) {
    settings().interpolationForm = InterpolationForm::Linear;
    std::vector<int8_t> data(4096 + 512);
    uint32_t seed = 11;
    for (auto& b : data) b = int8_t((seed = seed * 134775813u + 1) >> 24);
    const uint32_t at = placeSample(data);
    const int16_t* table = playerState().mixer.volumeTable;
    struct Case {
        bool stereo, surround;
        uint32_t step;  // integer part in the low, fraction in the high 16 bits
    };
    const Case cases[] = {{true, false, 0x40000000}, {true, false, 0xC0000001}, {true, true, 0x30000000},
                          {true, true, 0x80000002}, {false, false, 0x10000000}, {false, false, 0x00010003}};
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "stereo " << k.stereo << " surround " << k.surround << " step "
                                          << std::hex << k.step);
        settings().outputMode = k.stereo ? 1 : 3;
        buildVolumeTable();
        Channel c;
        c.active = true;
        c.interpolate = true;
        c.position = at + 100;
        c.end = at + 4000;
        c.fraction = 0x9C400000;
        c.step = k.step;
        c.surround = k.surround;
        c.mixVolume = 33;
        c.leftVolume = 17;
        c.rightVolume = 64;
        mixVoice(c, true, k.stereo, SampleAddressing::Linear, {});
        const int32_t* acc = playerState().mixer.accumulators;
        const double step = (k.step & 0xFFFF) + (k.step >> 16) / 65536.0;
        for (int f = 0; f < 16; ++f) {
            const double position = 0x9C40 / 65536.0 + f * step;
            const int i = int(position);
            const double t = position - i;
            auto line = [&](int volume) {
                const double u0 = table[volume * 256 + uint8_t(data[size_t(100 + i)])];
                const double u1 = table[volume * 256 + uint8_t(data[size_t(101 + i)])];
                return u0 + t * (u1 - u0);
            };
            if (!k.stereo) {
                EXPECT_NEAR(acc[f], line(33), 2.0) << "frame " << f;
            } else if (k.surround) {
                EXPECT_NEAR(acc[2 * f], -line(33), 2.0) << "frame " << f;
                EXPECT_NEAR(acc[2 * f + 1], line(33), 2.0) << "frame " << f;
            } else {
                EXPECT_NEAR(acc[2 * f], line(17), 2.0) << "frame " << f;
                EXPECT_NEAR(acc[2 * f + 1], line(64), 2.0) << "frame " << f;
            }
        }
        const uint64_t moved = (0x9C40ull + 16 * ((uint64_t(k.step & 0xFFFF) << 16) | (k.step >> 16))) >> 16;
        EXPECT_EQ(c.position, at + 100 + moved);
    }
    settings().interpolationForm = InterpolationForm::Ramps;
}

// With linear interpolation a voice interpolates at every step; with the ramps only below one
// byte.
TEST(MixerForms, LinearInterpolationTakesEveryStep) {
    Channel c;
    c.interpolate = true;
    for (uint32_t step : {0x80000000u, 0x00010000u, 0x40000001u, 0x00000003u}) {
        c.step = step;
        const bool belowOne = (step & 0xFFFF) == 0;
        EXPECT_EQ(formOf(c, true, InterpolationForm::Linear), MixForm::Linear);
        EXPECT_EQ(formOf(c, true, InterpolationForm::Ramps), belowOne ? MixForm::Interpolating : MixForm::Plain);
        c.surround = true;
        EXPECT_EQ(formOf(c, true, InterpolationForm::Linear), MixForm::SurroundLinear);
        EXPECT_EQ(formOf(c, false, InterpolationForm::Linear), MixForm::Linear);
        c.surround = false;
    }
    c.interpolate = false;
    EXPECT_EQ(formOf(c, true, InterpolationForm::Linear), MixForm::Plain);
}

TEST_F(MixerFixture, SegmentAddressingReadsTheDataSegment) {
    std::vector<int8_t> data(64 + 512, 3);
    uint32_t at = placeSample(data);
    Channel c;
    c.active = true;
    c.dataSegment = uint16_t(at >> 4);
    c.position = at & 0xF;
    c.end = c.position + 64;
    c.step = 2;
    c.leftVolume = c.rightVolume = 1;
    mixVoice(c, true, true, SampleAddressing::Segment, {});
    EXPECT_EQ(playerState().mixer.accumulators[0], 12);
    EXPECT_EQ(c.position, (at & 0xF) + 32);
}

TEST_F(MixerFixture, BlockEndWrapsALoopAndStopsAOneShot) {
    std::vector<int8_t> data(16 + 512, 1);
    uint32_t at = placeSample(data);
    Channel c;
    c.active = true;
    c.looped = true;
    c.position = at + 4;
    c.end = at + 10;   // loop from 6, length 4
    c.step = 3;        // 48 bytes per block: far past the short loop
    SampleLoop loop;
    loop.loopStartAddress = at + 6;
    loop.loopLength = 4;
    mixVoice(c, true, true, SampleAddressing::Linear, loop);
    // 4 + 48 = 52: 6 + (46 mod 4) = 8.
    EXPECT_EQ(c.position, at + 8);
    EXPECT_TRUE(c.active);

    c.looped = false;
    c.position = at + 4;
    mixVoice(c, true, true, SampleAddressing::Linear, loop);
    EXPECT_EQ(c.position, c.end);
    EXPECT_FALSE(c.active);
}

TEST_F(MixerFixture, ClipLimitsTo16Bits) {
    int32_t* acc = playerState().mixer.accumulators;
    for (int i = 0; i < 32; ++i) acc[i] = 0;
    acc[0] = 40000;
    acc[1] = -40000;
    acc[2] = 32767;
    acc[3] = -32768;
    acc[31] = 5;
    int16_t out[32];
    clipBlock(out, true);
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[1], -32768);
    EXPECT_EQ(out[2], 32767);
    EXPECT_EQ(out[3], -32768);
    EXPECT_EQ(out[31], 5);
}

TEST(MixerOutput, EightBitPutsTheRightValueFirst) {
    const int16_t stereo[4] = {0x1234, -0x0100, 0x7FFF, -0x8000};
    uint8_t out[4];
    convertToEightBit(stereo, out, 4, true);
    EXPECT_EQ(out[0], 0x7F);  // right of frame 0: high byte 0xFF + 0x80
    EXPECT_EQ(out[1], 0x92);  // left: 0x12 + 0x80
    EXPECT_EQ(out[2], 0x00);
    EXPECT_EQ(out[3], 0xFF);
    convertToEightBit(stereo, out, 4, false);
    EXPECT_EQ(out[0], 0x92);
    EXPECT_EQ(out[1], 0x7F);
}

TEST(MixerOutput, SmoothingAveragesWithTheValueBefore) {
    int16_t half[6] = {100, -100, 200, -200, 0, 0};
    const int16_t previous[2] = {50, -51};
    smoothHalf(half, 6, previous, true, 1);
    EXPECT_EQ(half[0], 75);    // (50 + 100) >> 1
    EXPECT_EQ(half[1], -76);   // (-51 - 100) >> 1, arithmetic
    EXPECT_EQ(half[2], 137);   // (75 + 200) >> 1
    EXPECT_EQ(half[3], -138);
    EXPECT_EQ(half[4], 68);
    int16_t twice[2] = {100, 100};
    const int16_t zero[1] = {0};
    smoothHalf(twice, 2, zero, false, 2);
    // Pass 1: 50, 75. Pass 2: 25, 50.
    EXPECT_EQ(twice[0], 25);
    EXPECT_EQ(twice[1], 50);
    int16_t none[2] = {100, 100};
    smoothHalf(none, 2, zero, false, 0);
    EXPECT_EQ(none[0], 100);
}

}  // namespace
