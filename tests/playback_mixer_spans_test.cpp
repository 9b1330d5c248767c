// Mixing a span of blocks at once against mixing it block after block through the block
// routines, at every vector level the processor has: every form, both addressings, both
// volume tables (whole and fine steps), both interpolations (ramps and linear), loops
// shorter and longer than a block's reach, voices that end inside the span, silent ones, and
// a span cut where a half ends (into the half and what waits for the next one); the
// smoothing filter's vector form against the plain filter; and the frame counting the
// interpolating vectors use, for every step.
#include "player/loading/module.h"
#include "player/playback/interpolation_vectors.h"
#include "player/playback/mixer.h"
#include "player/playback/player_state.h"
#include "test_machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

using namespace playback;

// The vector levels up to the processor's: each path the mixer has here.
std::vector<vectors::Level> levelsHere() {
    std::vector<vectors::Level> levels;
    for (vectors::Level l : {vectors::Level::None, vectors::Level::Avx2, vectors::Level::Avx512})
        if (l <= vectors::processorLevel()) levels.push_back(l);
    return levels;
}

struct SpanFixture : ::testing::Test {
    testing_support::TestMachine tm;
    std::mt19937 random{20240601};

    uint32_t next(uint32_t below) { return uint32_t(random() % below); }

    // Sample bytes in conventional memory, with a guard area as the loader lays it out.
    uint32_t placeSample(uint32_t length, uint32_t loopStart, uint32_t loopLength) {
        const uint32_t size = length + player::kGuardBytes;
        platform::FarPtr at = tm.machine.heap.allocate(size);
        uint8_t* bytes = tm.machine.heap.host(at);
        for (uint32_t i = 0; i < length; ++i) bytes[i] = uint8_t(random());
        for (uint32_t i = 0; i < player::kGuardBytes; ++i)
            bytes[length + i] = loopLength ? bytes[loopStart + i % loopLength] : 0;
        return at.linear();
    }

    // A voice on sample `s` (doubled number 2 s) of `form`, somewhere in the sample; its
    // volumes are rows of the table in use (`rows` of them).
    Channel voice(int s, uint32_t start, uint32_t length, bool looped, bool segment, bool stereo, uint32_t rows) {
        Channel c;
        c.active = true;
        c.looped = looped;
        c.playingSample = uint16_t(2 * s);
        // Now and then right at the end, as a sample offset beyond it leaves a voice.
        const uint32_t offset = next(8) == 0 ? length : next(length);
        c.position = segment ? (start & 0xF) + offset : start + offset;
        c.end = segment ? (start & 0xF) + length : start + length;
        c.dataSegment = uint16_t(start >> 4);
        static const uint32_t kSteps[] = {0x00010000, 0x10000000, 0x30000000, 0x4CCC0000, 0x80000000,
                                          0xFFFF0000, 0x00000001, 0x80000001, 0x00020003};
        c.step = next(4) == 0 ? kSteps[next(9)] : (random() & 0xFFFF0000u) | (next(3) == 0 ? next(6) : 0);
        // The low 16 bits of the fraction never carry, and are kept.
        c.fraction = random() & (next(8) == 0 ? 0xFFFFFFFFu : 0xFFFF0000u);
        c.interpolate = next(4) != 0;
        c.interpolationFactor = (c.step >> 16) * 4096 / 65536;
        c.surround = stereo && next(3) == 0;
        // Now and then silent (a volume of 0 or a muted channel).
        const bool silent = next(6) == 0;
        c.mixVolume = uint16_t(silent ? 0 : next(rows));
        c.leftVolume = uint16_t(silent ? 0 : next(rows));
        c.rightVolume = uint16_t(silent ? 0 : next(rows));
        const int16_t* table = playerState().mixer.rows;
        c.lastLeft = table[256 * c.leftVolume + next(256)];
        c.lastRight = table[256 * c.rightVolume + next(256)];
        c.leftRamp = c.lastLeft + int32_t(next(200)) - 100;
        c.rightRamp = c.lastRight + int32_t(next(200)) - 100;
        c.leftRampStep = int32_t(next(64)) - 32;
        c.rightRampStep = int32_t(next(64)) - 32;
        return c;
    }
};

void expectSameVoice(const Channel& a, const Channel& b) {
    EXPECT_EQ(a.active, b.active);
    EXPECT_EQ(a.position, b.position);
    EXPECT_EQ(a.fraction, b.fraction);
    EXPECT_EQ(a.leftRamp, b.leftRamp);
    EXPECT_EQ(a.rightRamp, b.rightRamp);
    EXPECT_EQ(a.leftRampStep, b.leftRampStep);
    EXPECT_EQ(a.rightRampStep, b.rightRampStep);
    EXPECT_EQ(a.lastLeft, b.lastLeft);
    EXPECT_EQ(a.lastRight, b.lastRight);
}

TEST_F(SpanFixture, EveryFormMatchesBlockAfterBlock) {
    ASSERT_TRUE(allocateMixerTables());
    ASSERT_TRUE(allocateFineVolumeTable());
    const platform::Heap::Mark samples = tm.machine.heap.mark();
    player::Module& module = player::currentModule();
    module.lastChannel = 7;
    settings().amplification = 50;
    struct Layout {
        uint32_t length, loopStart, loopLength;
    };
    // Loops shorter than a block reaches, long ones, none.
    const Layout layouts[] = {{64, 0, 64}, {700, 650, 50}, {3000, 100, 2900}, {900, 0, 0}, {20, 3, 5}};
    const std::vector<vectors::Level> levels = levelsHere();
    for (int round = 0; round < 40 * int(levels.size()); ++round) {
        const vectors::Level level = levels[size_t(round) % levels.size()];
        playerState().mixer.vectorLevel = level;
        const bool stereo = round % 4 != 3;
        const bool segment = round % 2 == 1;
        settings().outputMode = stereo ? 1 : 3;
        module.sampleStorage = segment ? player::SampleStorage::Conventional : player::SampleStorage::Xms;
        // Every third round in fine volume steps: the rows of the fine table.
        const bool fine = round % 3 == 2;
        settings().volumeResolution = fine ? VolumeResolution::Fine : VolumeResolution::Whole;
        // Two rounds of five with linear interpolation (modplay's), the others with the ramps.
        const bool linear = round % 5 < 2;
        settings().interpolationForm = linear ? InterpolationForm::Linear : InterpolationForm::Ramps;
        buildVolumeTable();
        readyVolumeRows();
        tm.machine.heap.release(samples);
        Channel voices[8];
        for (int s = 0; s < 5; ++s) {
            const Layout& l = layouts[s];
            const uint32_t start = placeSample(l.length, l.loopStart, l.loopLength);
            player::Sample& sample = module.samples[size_t(s)];
            sample.loopStartAddress = segment ? (start & 0xF) + l.loopStart : start + l.loopStart;
            sample.loopLength = l.loopLength;
            for (int v = s; v < 8; v += 5) voices[v] = voice(s, start, l.length, l.loopLength != 0, segment, stereo, fine ? kFineRows : 65);
        }
        if (round % 5 == 0) voices[0].active = false;  // channel 0 is mixed all the same
        const int blocks = 1 + int(next(uint32_t(stereo ? 32 : 64)));
        const int values = stereo ? 32 : 16;
        SCOPED_TRACE(::testing::Message() << "round " << round << " level " << int(level) << " blocks " << blocks
                                           << (fine ? " fine" : "") << (linear ? " linear" : ""));

        // Block after block, channels in the order of one block, through the block routines.
        Channel reference[8];
        std::copy(voices, voices + 8, reference);
        std::vector<int32_t> want(size_t(blocks * values));
        int32_t* heapBlock = playerState().mixer.accumulators;
        for (int b = 0; b < blocks; ++b) {
            for (int ch : {0, 7, 6, 5, 4, 3, 2, 1}) {
                Channel& c = reference[ch];
                if (ch != 0 && !c.active) continue;
                const player::Sample& sample = module.samples[c.playingSample / 2];
                SampleLoop loop;
                loop.loopStartAddress = sample.loopStartAddress;
                loop.loopLength = sample.loopLength;
                mixVoice(c, ch == 0, stereo, segment ? SampleAddressing::Segment : SampleAddressing::Linear, loop);
            }
            std::memcpy(&want[size_t(b * values)], heapBlock, size_t(values) * 4);
        }

        std::copy(voices, voices + 8, playerState().channels);
        std::vector<int32_t> got(size_t(blocks * values), 0x55555555);
        mixBlocks(blocks, got.data());
        EXPECT_EQ(got, want);
        for (int ch = 0; ch < 8; ++ch) {
            SCOPED_TRACE(ch);
            expectSameVoice(playerState().channels[ch], reference[ch]);
        }

        // Mixed and clipped in one go: the clipped accumulators.
        std::copy(voices, voices + 8, playerState().channels);
        std::vector<int16_t> clipped(size_t(blocks * values)), wantClipped(size_t(blocks * values));
        clipValues(want.data(), wantClipped.data(), blocks * values);
        std::fill(got.begin(), got.end(), 0x55555555);
        mixBlocksClipped(blocks, got.data(), clipped.data());
        EXPECT_EQ(clipped, wantClipped);

        // With a part after the blocks and a room that ends in the last block or in the part:
        // the frames up to the room in the destination (nothing past it), the rest ahead, the
        // two together as the span clipped whole.
        const int perFrame = values / 16;
        const int spanBlocks = std::min(blocks, kSpanValues / values - 1);
        const int tail = int(next(16));
        const int frames = spanBlocks * 16 + tail;
        const int lowest = std::max(1, spanBlocks * 16 - 15);
        const int room = lowest + int(next(uint32_t(frames - lowest)));
        SCOPED_TRACE(::testing::Message() << "tail " << tail << " room " << room);
        std::vector<int32_t> acc(static_cast<size_t>(kSpanValues));
        std::copy(voices, voices + 8, playerState().channels);
        std::vector<int16_t> whole(size_t(frames * perFrame));
        mixFramesClipped(spanBlocks, tail, acc.data(), whole.data(), frames, nullptr);
        Channel after[8];
        std::copy(playerState().channels, playerState().channels + 8, after);
        // The same span through the block routines alone, its part too: the runs that take
        // the part give its frames and leave the voices as they do.
        playerState().mixer.vectorLevel = vectors::Level::None;
        std::copy(voices, voices + 8, playerState().channels);
        std::vector<int16_t> routines(size_t(frames * perFrame));
        mixFramesClipped(spanBlocks, tail, acc.data(), routines.data(), frames, nullptr);
        playerState().mixer.vectorLevel = level;
        EXPECT_EQ(whole, routines);
        for (int ch = 0; ch < 8; ++ch) {
            SCOPED_TRACE(ch);
            expectSameVoice(after[ch], playerState().channels[ch]);
        }
        std::copy(voices, voices + 8, playerState().channels);
        std::vector<int16_t> split(size_t(frames * perFrame), 0x5555), ahead(2 * 2 * 16, 0x5555);
        mixFramesClipped(spanBlocks, tail, acc.data(), split.data(), room, ahead.data());
        for (int i = room * perFrame; i < frames * perFrame; ++i) ASSERT_EQ(split[size_t(i)], 0x5555) << "value " << i;
        std::copy_n(ahead.begin(), (frames - room) * perFrame, split.begin() + room * perFrame);
        EXPECT_EQ(split, whole);
    }
    settings().interpolationForm = InterpolationForm::Ramps;
}

// The filter as it is written: y = (y + x) >> 1 value after value, per side.
void plainSmoothing(std::vector<int16_t>& half, const int16_t* previous, bool stereo, int passes) {
    const int sides = stereo ? 2 : 1;
    for (int pass = 0; pass < passes; ++pass)
        for (int side = 0; side < sides; ++side) {
            int32_t y = previous[side];
            for (size_t i = size_t(side); i < half.size(); i += size_t(sides)) half[i] = int16_t(y = (y + half[i]) >> 1);
        }
}

TEST_F(SpanFixture, SmoothingMatchesThePlainFilter) {
    for (vectors::Level level : levelsHere()) {
        for (bool stereo : {true, false}) {
            for (int passes : {1, 2, 3}) {
                for (size_t count : {size_t(1024), size_t(1000), size_t(6)}) {
                    std::vector<int16_t> half(count);
                    for (auto& v : half) v = int16_t(next(3) == 0 ? (next(2) ? 32767 : -32768) : int32_t(random()));
                    const int16_t previous[2] = {int16_t(random()), int16_t(random())};
                    std::vector<int16_t> want = half;
                    plainSmoothing(want, previous, stereo, passes);
                    smoothHalf(half.data(), int(count), previous, stereo, passes, level);
                    EXPECT_EQ(half, want) << "level " << int(level) << " stereo " << stereo << " passes " << passes
                                          << " values " << count;
                }
            }
        }
    }
}

// Every fraction just below and at a multiple of every step: the exact quotient.
TEST(InterpolationVectors, FramesSinceAPointAreExactForEveryStep) {
    uint64_t wrong = 0;
    for (uint32_t part = 1; part < 65536; ++part)
        for (uint32_t multiple = part; multiple < 65536 + part; multiple += part)
            for (uint32_t fraction : {multiple - 1, multiple})
                if (fraction < 65536 && vectors::framesSince(fraction, part) != fraction / part) ++wrong;
    EXPECT_EQ(wrong, 0u);
}

}  // namespace
