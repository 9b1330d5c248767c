// The sound hardware of the virtual PC, driven through its ports: the DMA pair, the Sound
// Blaster models, their timing on the machine's clock, the pulled real-time path, WAV output.
#include "platform/capture/sound/wav_file.h"
#include "platform/capture/sound/wav_recording.h"
#include "capturing_host.h"
#include "test_machine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

using platform::FarPtr;
using testing_support::TestMachine;

namespace {

platform::MachineConfig withCard(const char* card, std::map<std::string, std::string> env = {}) {
    auto c = TestMachine::defaults();
    c.soundCard = card;
    c.environment = std::move(env);
    return c;
}

void out(platform::Machine& m, std::initializer_list<std::pair<uint16_t, uint8_t>> writes) {
    for (auto [port, value] : writes) m.bus.out8(port, value);
}
void out(TestMachine& t, std::initializer_list<std::pair<uint16_t, uint8_t>> writes) { out(t.machine, writes); }

// Channel 5 (16-bit) or 1 (8-bit) in auto-initialise read mode over `bytes` at `linear`.
void programChannel(platform::Machine& t, int channel, uint32_t linear, uint32_t bytes) {
    if (channel >= 4) {
        uint16_t words = uint16_t(linear >> 1), count = uint16_t(bytes / 2 - 1);
        out(t, {{0xD4, 0x05}, {0xD6, 0x59}, {0xD8, 0}, {0xC4, uint8_t(words)}, {0xC4, uint8_t(words >> 8)},
                {0xC6, uint8_t(count)}, {0xC6, uint8_t(count >> 8)}, {0x8B, uint8_t(linear >> 16)}, {0xD4, 0x01}});
    } else {
        uint16_t count = uint16_t(bytes - 1);
        out(t, {{0x0A, 0x05}, {0x0B, 0x59}, {0x0C, 0}, {0x02, uint8_t(linear)}, {0x02, uint8_t(linear >> 8)},
                {0x03, uint8_t(count)}, {0x03, uint8_t(count >> 8)}, {0x83, uint8_t(linear >> 16)}, {0x0A, 0x01}});
    }
}

void programChannel(TestMachine& t, int channel, uint32_t linear, uint32_t bytes) {
    programChannel(t.machine, channel, linear, bytes);
}

void resetDsp(TestMachine& t) { out(t, {{0x226, 1}, {0x226, 0}}); }

// A handler on line 5 (vector 0x0D) that counts, acknowledges the card and ends the interrupt.
struct CountingHandler {
    CountingHandler(TestMachine& t, uint16_t ackPort, bool acknowledge = true) {
        auto& m = t.machine;
        m.cpu.setVector(0x0D, m.cpu.defineEntry(platform::layout::kProgramCodeSegment, [&m, this, ackPort](platform::Regs&) {
            times.push_back(m.now());
            if (this->acknowledge) m.bus.in8(ackPort);
            m.bus.out8(0x20, 0x65);
        }));
        this->acknowledge = acknowledge;
        m.bus.out8(0x21, uint8_t(m.bus.in8(0x21) & ~0x20));
    }
    std::vector<int64_t> times;
    bool acknowledge = true;
};

// 16-bit stereo output at 44100 Hz over a 4096-byte ring at 0x20000, blocks of 512 frames.
void start16BitStereo(TestMachine& t) {
    programChannel(t, 5, 0x20000, 4096);
    out(t, {{0x22C, 0x41}, {0x22C, 0xAC}, {0x22C, 0x44}, {0x22C, 0xB6}, {0x22C, 0x30}, {0x22C, 0xFF}, {0x22C, 0x03}});
}

std::vector<uint8_t> readFile(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

}  // namespace

TEST(Dma8237, AutoInitialiseReadWrapsAndSingleCycleMasksAtTerminalCount) {
    TestMachine t;
    auto& m = t.machine;
    for (uint32_t i = 0; i < 8; ++i) m.memory.write8(0x31230 + i, uint8_t(0x10 + i));
    programChannel(t, 1, 0x31230, 6);
    auto s = m.dma.channel(1);
    EXPECT_EQ(s.baseAddress, 0x1230);
    EXPECT_EQ(s.baseCount, 5);
    EXPECT_EQ(s.page, 0x03);
    EXPECT_FALSE(s.masked);
    uint8_t got[8] = {};
    EXPECT_EQ(m.dma.transfer(1, got, 8), 8u);  // six bytes, then the ring again
    EXPECT_EQ(std::vector<uint8_t>(got, got + 8), (std::vector<uint8_t>{0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x10, 0x11}));
    EXPECT_EQ(m.bus.in8(0x08) & 0x02, 0x02);  // terminal count seen, cleared by the read
    EXPECT_EQ(m.bus.in8(0x08) & 0x02, 0x00);

    out(t, {{0x0B, 0x49}});  // single cycle: stops and masks itself at terminal count
    programChannel(t, 1, 0x31230, 3);
    out(t, {{0x0B, 0x49}});
    EXPECT_EQ(m.dma.transfer(1, got, 8), 3u);
    EXPECT_TRUE(m.dma.channel(1).masked);
    EXPECT_EQ(m.dma.transfer(1, got, 8), 0u);
}

TEST(Dma8237, WordChannelsAddressWordsAndIgnorePageBitZero) {
    TestMachine t;
    auto& m = t.machine;
    m.memory.write16(0x23000, 0xBEEF);
    m.memory.write16(0x23002, 0x1234);
    programChannel(t, 5, 0x23000, 4);
    out(t, {{0x8B, 0x03}});  // bit 0 of a word channel's page is not an address line
    uint8_t got[4] = {};
    EXPECT_EQ(m.dma.transfer(5, got, 2), 2u);
    EXPECT_EQ(got[0], 0xEF);
    EXPECT_EQ(got[1], 0xBE);
    EXPECT_EQ(got[2], 0x34);
    EXPECT_EQ(m.dma.channel(5).currentAddress, 0x1800);  // wrapped to the base
    out(t, {{0xD4, 0x05}});
    EXPECT_EQ(m.dma.transfer(5, got, 2), 0u);  // masked
}

TEST(SoundBlaster, ModelsAnswerResetVersionAndMixer) {
    struct Case {
        const char* card;
        uint8_t major, minor;
        uint8_t mixer80, mixer81;  // 0xFF: no such register
    };
    for (const Case& c : {Case{"sb16", 4, 5, 0x02, 0x22}, Case{"sbpro", 3, 2, 0x00, 0x00}, Case{"sb2", 2, 1, 0xFF, 0xFF}}) {
        SCOPED_TRACE(c.card);
        TestMachine t(TestMachine::quiet(), withCard(c.card));
        auto& bus = t.machine.bus;
        EXPECT_EQ(bus.in8(0x22E) & 0x80, 0);
        resetDsp(t);
        EXPECT_EQ(bus.in8(0x22E) & 0x80, 0x80);
        EXPECT_EQ(bus.in8(0x22A), 0xAA);
        bus.out8(0x22C, 0xE1);
        EXPECT_EQ(bus.in8(0x22A), c.major);
        EXPECT_EQ(bus.in8(0x22A), c.minor);
        EXPECT_EQ(bus.in8(0x22E) & 0x80, 0);
        bus.out8(0x224, 0x80);
        EXPECT_EQ(bus.in8(0x225), c.mixer80);
        bus.out8(0x224, 0x81);
        EXPECT_EQ(bus.in8(0x225), c.mixer81);
    }
    TestMachine none(TestMachine::quiet(), withCard("none"));
    EXPECT_EQ(none.machine.soundBlaster, nullptr);
    EXPECT_EQ(none.machine.bus.in8(0x22E), 0xFF);
    EXPECT_THROW(TestMachine(TestMachine::quiet(), withCard("gus")), std::invalid_argument);
}

TEST(SoundBlaster, OlderCardsPutTheirSettingsInTheEnvironment) {
    EXPECT_EQ(TestMachine(TestMachine::quiet(), withCard("sbpro")).machine.dos.getEnv("BLASTER"), "A220 I5 D1 T4");
    EXPECT_EQ(TestMachine(TestMachine::quiet(), withCard("sb2")).machine.dos.getEnv("BLASTER"), "A220 I5 D1 T3");
    EXPECT_EQ(TestMachine(TestMachine::quiet(), withCard("sb16")).machine.dos.getEnv("BLASTER"), "");
    TestMachine own(TestMachine::quiet(), withCard("sbpro", {{"BLASTER", "A240 I7 D3"}}));
    EXPECT_EQ(own.machine.dos.getEnv("BLASTER"), "A240 I7 D3");
}

TEST(SoundBlaster, RaisesItsLineAtTheEndOfEveryBlock) {
    TestMachine t(TestMachine::quiet(), withCard("sb16"));
    CountingHandler handler(t, 0x22F);
    resetDsp(t);
    int64_t start = t.machine.now();
    start16BitStereo(t);
    ASSERT_TRUE(t.machine.soundBlaster->playing());
    t.machine.advanceTo(start + platform::kNanosPerSecond);
    ASSERT_EQ(handler.times.size(), 86u);  // 44100 / 512 blocks a second
    for (size_t n = 0; n < handler.times.size(); ++n)
        EXPECT_EQ(handler.times[n], platform::periodicTime(start, n + 1, 512ull * platform::kNanosPerSecond, 44100));
    EXPECT_EQ(t.machine.soundBlaster->format(), (platform::SoundFormat{44100, 2}));
    EXPECT_EQ(t.machine.soundBlaster->statistics().lateBlocks, 0u);

    // The exit command ends the output at once: no interrupt comes after it.
    t.machine.bus.out8(0x22C, 0xD9);
    EXPECT_FALSE(t.machine.soundBlaster->playing());
    t.machine.advanceTo(t.machine.now() + platform::kNanosPerSecond);
    EXPECT_EQ(handler.times.size(), 86u);
}

TEST(SoundBlaster, UnacknowledgedInterruptIsNotRaisedAgainAndCountsLate) {
    TestMachine t(TestMachine::quiet(), withCard("sb16"));
    CountingHandler handler(t, 0x22F, false);
    resetDsp(t);
    start16BitStereo(t);
    t.machine.advanceTo(t.machine.now() + platform::kNanosPerSecond / 10);
    EXPECT_EQ(handler.times.size(), 1u);
    EXPECT_EQ(t.machine.soundBlaster->statistics().lateBlocks, 7u);
    t.machine.bus.out8(0x224, 0x82);
    EXPECT_EQ(t.machine.bus.in8(0x225), 0x02);  // the 16-bit interrupt is pending
    t.machine.bus.in8(0x22F);
    EXPECT_EQ(t.machine.bus.in8(0x225), 0x00);
    handler.acknowledge = true;
    t.machine.advanceTo(t.machine.now() + platform::kNanosPerSecond / 10);
    EXPECT_EQ(handler.times.size(), 10u);
}

TEST(SoundBlaster, StopWithdrawsARequestThatWasNotServed) {
    TestMachine t(TestMachine::quiet(), withCard("sb16"));
    CountingHandler handler(t, 0x22F);
    resetDsp(t);
    start16BitStereo(t);
    t.machine.cpu.disableInterrupts();
    t.machine.advanceTo(t.machine.now() + platform::kNanosPerSecond / 50);  // one block ends, held off
    EXPECT_EQ(handler.times.size(), 0u);
    t.machine.bus.out8(0x22C, 0xD9);
    t.machine.cpu.enableInterrupts();
    t.machine.advanceTo(t.machine.now() + platform::kNanosPerSecond / 10);
    EXPECT_EQ(handler.times.size(), 0u);
}

TEST(SoundBlaster, ProPlaysHighSpeedStereoAtItsTimeConstantAndOnlyAResetStopsIt) {
    TestMachine t(TestMachine::quiet(), withCard("sbpro"));
    CountingHandler handler(t, 0x22E);
    resetDsp(t);
    programChannel(t, 1, 0x40000, 2048);
    out(t, {{0x224, 0x0E}, {0x225, 0x22}});                              // stereo, filter off
    out(t, {{0x22C, 0x40}, {0x22C, 0xE9}, {0x22C, 0x48}, {0x22C, 0xFF}, {0x22C, 0x03}, {0x22C, 0xD1}, {0x22C, 0x90}});
    int64_t start = t.machine.now();
    EXPECT_EQ(t.machine.soundBlaster->format(), (platform::SoundFormat{21739, 2}));
    t.machine.advanceTo(start + platform::kNanosPerSecond / 10);
    // 1024 bytes a block at 23 microseconds a byte.
    ASSERT_EQ(handler.times.size(), 4u);
    EXPECT_EQ(handler.times[0], start + 1024 * 23'000);
    t.machine.bus.out8(0x22C, 0xDA);  // high-speed mode takes no command
    EXPECT_TRUE(t.machine.soundBlaster->playing());
    resetDsp(t);
    EXPECT_FALSE(t.machine.soundBlaster->playing());
}

TEST(SoundBlaster, HeadlessWavHoldsTheRingAsTheCardPlaysIt) {
    auto dir = std::filesystem::temp_directory_path() / ("skv_sound_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        // 8-bit stereo: unsigned bytes, right first, become 16-bit samples.
        auto options = TestMachine::quiet();
        options.recorders.push_back(std::make_shared<platform::WavRecording>(dir / "pro.wav"));
        TestMachine t(options, withCard("sbpro"));
        for (uint32_t i = 0; i < 2048; ++i) t.machine.memory.write8(0x40000 + i, uint8_t(i & 1 ? 0x40 : 0xC1));
        resetDsp(t);
        programChannel(t, 1, 0x40000, 2048);
        out(t, {{0x224, 0x0E}, {0x225, 0x22}});
        out(t, {{0x22C, 0x40}, {0x22C, 0xE9}, {0x22C, 0x48}, {0x22C, 0xFF}, {0x22C, 0x03}, {0x22C, 0xD1}, {0x22C, 0x90}});
        t.machine.advanceTo(t.machine.now() + 3 * 1024 * 23'000);
        resetDsp(t);
        t.host->programEnded(0);
    }
    auto pro = readFile(dir / "pro.wav");
    ASSERT_EQ(pro.size(), 44u + 3 * 1024 * 2);
    EXPECT_EQ(std::string(pro.begin(), pro.begin() + 4), "RIFF");
    EXPECT_EQ(pro[22], 2);                               // channels
    EXPECT_EQ(pro[24] | (pro[25] << 8), 21739);           // rate
    EXPECT_EQ(pro[34], 16);                              // bits
    EXPECT_EQ(std::vector<uint8_t>(pro.begin() + 44, pro.begin() + 48), (std::vector<uint8_t>{0x00, 0xC0, 0x00, 0x41}));

    {
        // 16-bit mono, signed words as they are.
        auto options = TestMachine::quiet();
        options.recorders.push_back(std::make_shared<platform::WavRecording>(dir / "sb16.wav"));
        TestMachine t(options, withCard("sb16"));
        for (uint32_t i = 0; i < 2048; ++i) t.machine.memory.write16(0x20000 + 2 * i, uint16_t(i * 7));
        resetDsp(t);
        programChannel(t, 5, 0x20000, 4096);
        out(t, {{0x22C, 0x41}, {0x22C, 0x56}, {0x22C, 0x22}, {0x22C, 0xB6}, {0x22C, 0x10}, {0x22C, 0xFF}, {0x22C, 0x03}});
        t.machine.advanceTo(t.machine.now() + platform::kNanosPerSecond / 10);  // 2 blocks of 1024 at 22050 Hz
        t.machine.bus.out8(0x22C, 0xD9);
        t.host->programEnded(0);
    }
    auto sb16 = readFile(dir / "sb16.wav");
    ASSERT_EQ(sb16.size(), 44u + 2 * 2048);
    EXPECT_EQ(sb16[22], 1);
    EXPECT_EQ(sb16[24] | (sb16[25] << 8), 22050);
    EXPECT_EQ(sb16[40] | (sb16[41] << 8), 4096);  // data bytes
    for (uint32_t i = 0; i < 2048; ++i) {
        uint16_t v = uint16_t(sb16[44 + 2 * i] | (sb16[45 + 2 * i] << 8));
        ASSERT_EQ(v, uint16_t(i * 7)) << i;
    }
    std::filesystem::remove_all(dir);
}

namespace {

// A real-time host stand-in whose "audio device" is a thread the test drives.
struct PullingHost : platform::HeadlessHost {
    PullingHost() : HeadlessHost(TestMachine::quiet()) {}
    bool attachSound(platform::SoundSource& s) override {
        source = &s;
        return true;
    }
    platform::SoundSource* source = nullptr;
};

}  // namespace

// The card on the clock hands its host each block as the ring held it when it played, the
// handler refilling what was just played with new words: read in place where the block lies
// in one stretch of the ring, copied where it wraps round the ring's end or the words need
// changing (unsigned ones).
TEST(SoundBlaster, ClockedOutputGivesEachBlockAsTheRingHeldIt) {
    const struct {
        const char* name;
        uint32_t ringWords;
        uint8_t mode;  // DSP mode byte: stereo, signed or not
    } cases[] = {{"one stretch", 2048, 0x30}, {"wrapping round the ring", 1536, 0x30}, {"unsigned words", 2048, 0x20}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        testing_support::CapturingHost host;
        platform::Machine m(host, withCard("sb16"));
        platform::MachineScope scope(m);
        const uint32_t block = 1024, base = 0x20000;
        const bool isSigned = (k.mode & 0x10) != 0;
        std::vector<uint16_t> ring(k.ringWords);
        uint32_t generation = 0, next = 0;
        auto fill = [&](uint32_t from, uint32_t count) {
            for (uint32_t i = 0; i < count; ++i) {
                const uint32_t p = (from + i) % k.ringWords;
                ring[p] = uint16_t(generation * 1000 + p * 3 + 1);
                m.memory.write16(base + 2 * p, ring[p]);
            }
        };
        fill(0, k.ringWords);
        std::vector<int16_t> expected;
        m.cpu.setVector(0x0D, m.cpu.defineEntry(platform::layout::kProgramCodeSegment, [&](platform::Regs&) {
            for (uint32_t i = 0; i < block; ++i) {
                const uint16_t word = ring[(next + i) % k.ringWords];
                expected.push_back(int16_t(isSigned ? word : uint16_t(word ^ 0x8000)));
            }
            ++generation;
            fill(next, block);
            next = (next + block) % k.ringWords;
            m.bus.in8(0x22F);
            m.bus.out8(0x20, 0x65);
        }));
        m.bus.out8(0x21, uint8_t(m.bus.in8(0x21) & ~0x20));
        out(m, {{0x226, 1}, {0x226, 0}});
        programChannel(m, 5, base, 2 * k.ringWords);
        out(m, {{0x22C, 0x41}, {0x22C, 0xAC}, {0x22C, 0x44}, {0x22C, 0xB6}, {0x22C, k.mode}, {0x22C, 0xFF}, {0x22C, 0x03}});
        m.advanceTo(m.now() + platform::kNanosPerSecond / 10);  // 8 blocks of 512 frames at 44100 Hz
        m.bus.out8(0x22C, 0xD9);
        ASSERT_GE(expected.size(), 6u * block);
        ASSERT_GE(host.played.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(host.played[i], expected[i]) << i;
    }
}

TEST(SoundBlaster, PulledOutputDeliversFromTheAudioThreadAndStopsCleanly) {
    PullingHost host;
    platform::Machine m(host, withCard("sb16"));
    platform::MachineScope scope(m);
    ASSERT_NE(host.source, nullptr);
    std::atomic<int> running{0}, served{0};
    std::atomic<bool> overlap{false};
    m.cpu.setVector(0x0D, m.cpu.defineEntry(platform::layout::kProgramCodeSegment, [&](platform::Regs&) {
        if (running.fetch_add(1) != 0) overlap = true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        m.bus.in8(0x22F);
        m.bus.out8(0x20, 0x65);
        served.fetch_add(1);
        running.fetch_sub(1);
    }));
    m.bus.out8(0x21, uint8_t(m.bus.in8(0x21) & ~0x20));
    for (uint32_t i = 0; i < 2048; ++i) m.memory.write16(0x20000 + 2 * i, uint16_t(i));
    m.bus.out8(0x226, 1);
    m.bus.out8(0x226, 0);
    programChannel(m, 5, 0x20000, 4096);
    out(m, {{0x22C, 0x41}, {0x22C, 0xAC}, {0x22C, 0x44}, {0x22C, 0xB6}, {0x22C, 0x30}, {0x22C, 0xFF}, {0x22C, 0x03}});
    std::atomic<bool> quit{false};
    std::vector<int16_t> first(2 * 512);
    std::thread audio([&] {
        std::vector<int16_t> buffer(2 * 300);
        bool kept = false;
        while (!quit) {
            platform::SoundFormat f;
            size_t n = host.source->pullSound(buffer.data(), 300, f);
            if (!kept && n > 0 && buffer[0] == 0 && buffer[2] == 2) {
                std::copy(buffer.begin(), buffer.begin() + 2 * n, first.begin());
                kept = true;
            }
        }
    });
    while (served.load() < 20) std::this_thread::yield();
    m.bus.out8(0x22C, 0xD9);
    // When the stop has returned no handler runs, and none starts.
    EXPECT_EQ(running.load(), 0);
    int after = served.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(served.load(), after);
    quit = true;
    audio.join();
    EXPECT_FALSE(overlap.load());
    EXPECT_EQ(first[1], 1);  // left, right: the ring's words as they are
}

// Pulled output whose interrupt is left to the main line (the audio thread found the gate
// taken): the handler refills the ring until it acknowledges, so until then the card plays
// silence and moves on without reading; after the acknowledgement it reads on at the place it
// has got to. With the gate in the audio thread's hand the ring is read whatever is pending.
// 16-bit words on DMA 5 (acknowledged at 0x22F) and bytes on DMA 1 (0x22E), rings of two
// blocks.
TEST(SoundBlaster, PulledOutputKeepsOffTheRingWhileTheMainLineRefillsIt) {
    const struct {
        const char* name;
        int channel;
        uint8_t command, mode;
        uint16_t acknowledge;
        int frameSamples;  // samples of a frame
    } cases[] = {{"16-bit stereo", 5, 0xB6, 0x30, 0x22F, 2}, {"8-bit mono", 1, 0xC6, 0x00, 0x22E, 1}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        PullingHost host;
        platform::Machine m(host, withCard("sb16"));
        platform::MachineScope scope(m);
        ASSERT_NE(host.source, nullptr);
        // Line 5 stays masked: a request waits as it does for a busy main line.
        const bool words = k.channel >= 4;
        const uint32_t ringSamples = 2048;
        for (uint32_t i = 0; i < ringSamples; ++i) {
            if (words) m.memory.write16(0x20000 + 2 * i, uint16_t(0x1000 + i));
            else m.memory.write8(0x20000 + i, uint8_t(0x81 + i % 100));
        }
        auto sampleAt = [&](uint32_t i) {
            return words ? int16_t(0x1000 + i) : int16_t((0x81 + int(i % 100) - 128) * 256);
        };
        m.bus.out8(0x226, 1);
        m.bus.out8(0x226, 0);
        programChannel(m, k.channel, 0x20000, words ? 2 * ringSamples : ringSamples);
        // 44100 Hz, blocks of 1024 samples.
        out(m, {{0x22C, 0x41}, {0x22C, 0xAC}, {0x22C, 0x44}, {0x22C, k.command}, {0x22C, k.mode}, {0x22C, 0xFF},
                {0x22C, 0x03}});
        const size_t blockFrames = 1024 / k.frameSamples, half = blockFrames / 2;
        std::vector<int16_t> buffer(2 * 1024);
        // Pulls as the audio thread does; on a thread of its own when the main line holds the
        // gate (a thread does not try a mutex it holds itself).
        auto pull = [&](size_t frames, bool onAudioThread) {
            std::fill(buffer.begin(), buffer.end(), int16_t(-1));
            size_t n = 0;
            auto run = [&] {
                platform::SoundFormat f;
                n = host.source->pullSound(buffer.data(), frames, f);
            };
            if (onAudioThread) std::thread(run).join();
            else run();
            return n;
        };
        // Block 0 raises the request; the gate is free, so block 1 is read although the
        // request waits.
        ASSERT_EQ(pull(blockFrames, false), blockFrames);
        EXPECT_EQ(buffer[0], sampleAt(0));
        ASSERT_EQ(pull(half, false), half);
        EXPECT_EQ(buffer[0], sampleAt(1024));
        // The main line takes the gate (as to serve the request): silence, the ring unread.
        m.cpu.disableInterrupts();
        ASSERT_EQ(pull(half / 2, true), half / 2);
        for (size_t i = 0; i < half / 2 * k.frameSamples; ++i) ASSERT_EQ(buffer[i], 0) << i;
        EXPECT_EQ(m.soundBlaster->statistics().refilledFrames, half / 2);
        // Acknowledged: the card reads on where it has got to, the gate still taken.
        m.bus.in8(k.acknowledge);
        ASSERT_EQ(pull(half / 2, true), half / 2);
        EXPECT_EQ(buffer[0], sampleAt(1024 + 768));
        EXPECT_EQ(buffer[half / 2 * k.frameSamples - 1], sampleAt(2047));
        EXPECT_EQ(m.soundBlaster->statistics().refilledFrames, half / 2);
        m.cpu.enableInterrupts();
        m.bus.out8(0x22C, words ? 0xD9 : 0xDA);
    }
}

TEST(WavWriter, FirstBlockSetsTheFormatAndLaterOnesAreFittedToIt) {
    auto path = std::filesystem::temp_directory_path() / ("skv_wav_" + std::to_string(::getpid()) + ".wav");
    {
        platform::WavWriter w;
        ASSERT_EQ(w.open(path), "");
        const int16_t stereo[] = {100, -100, 300, 500};
        const int16_t mono[] = {7};
        w.write(stereo, 2, {8000, 2});
        w.write(mono, 1, {8000, 1});  // doubled
        EXPECT_EQ(w.finish(), "");
        EXPECT_EQ(w.finish(), "");
    }
    auto bytes = readFile(path);
    ASSERT_EQ(bytes.size(), 44u + 12);
    EXPECT_EQ(bytes[4] | (bytes[5] << 8), 36 + 12);            // RIFF size
    EXPECT_EQ(bytes[28] | (bytes[29] << 8), 8000 * 4 & 0xFFFF); // byte rate
    EXPECT_EQ(bytes[32], 4);                                   // block align
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 44, bytes.end()),
              (std::vector<uint8_t>{100, 0, 0x9C, 0xFF, 0x2C, 0x01, 0xF4, 0x01, 7, 0, 7, 0}));
    std::filesystem::remove(path);
    platform::WavWriter bad;
    EXPECT_NE(bad.open("/nonexistent-dir/x.wav"), "");
}
