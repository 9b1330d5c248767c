// The control interface on the virtual PC with its card: the intro's call sequence, output
// mode and rate per card, panning, the stop fade, a rendered song checked sample by sample,
// and no allocation inside the sound interrupt.
#include "intro/intro_sequence.h"
#include "platform/machine/host_mutex.h"
#include "platform/machine/sound_blaster.h"
#include "playback_songs.h"
#include "player/loading/load_driver.h"
#include "player/playback/output_cycle.h"
#include "player/playback/player_control.h"
#include "player/playback/player_state.h"
#include "pulling_host.h"
#include "test_machine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <thread>

namespace {

using namespace playback_testing;
using testing_support::TestMachine;
using testing_support::PullingHost;

platform::MachineConfig configFor(const std::filesystem::path& dir, const std::string& card) {
    platform::MachineConfig c = TestMachine::defaults();
    c.dataDirectory = dir;
    c.soundCard = card;
    if (card == "sbpro") c.environment["BLASTER"] = "A220 I5 D1 T4";
    return c;
}

// The intro's calls with its values, but with the caller's rate, amplification and options.
void startAsTheIntro(uint16_t rate = 44100, uint8_t interpolation = 1, uint8_t amplification = 50,
                     uint8_t smoothing = 1, const char* file = "TRV.XM") {
    using namespace playback;
    initSound();
    loadModule(file);
    PlayerOptions o;
    o.rate = rate;
    o.interpolation = interpolation != 0;
    o.amplification = amplification;
    o.smoothingPasses = smoothing;
    applyPlayerOptions(o);
    startPlayback();
}

TEST(PlayerControl, OutputModeAndRateFollowTheCard) {
    ScratchDirectory dir("modes");
    struct Case {
        const char* card;
        uint8_t requested, wantMode;
        uint16_t wantHighest, wantRate, wantClamped;
    };
    const Case cases[] = {
        {"sb16", 1, 1, 46000, 44100, 0},  // the 16-bit card plays the rate it is given
        {"sb16", 2, 3, 46000, 44100, 0},
        {"sbpro", 1, 0, 21740, 21739, 21740},
        {"sbpro", 3, 2, 46000, 43478, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.card);
        TestMachine t(TestMachine::quiet(), configFor(dir.path, k.card));
        playback::initSound();
        EXPECT_EQ(player::playerError(), player::LoadError::None);
        uint8_t mode = k.requested;
        uint16_t lo = 0, hi = 0, clamped = 99;
        playback::selectOutputMode(mode, lo, hi);
        EXPECT_EQ(mode, k.wantMode);
        EXPECT_EQ(lo, 8000);
        EXPECT_EQ(hi, k.wantHighest);
        playback::setMixingRate(44100, clamped);
        EXPECT_EQ(clamped, k.wantClamped);
        EXPECT_EQ(playback::settings().mixingRate, k.wantRate);
    }
}

TEST(PlayerControl, ChannelPanningAlternates) {
    TestMachine t;
    player::currentModule().lastChannel = 5;
    playback::setChannelPanning(42);
    const int want[] = {-42, 42, 42, -42, -42, 42};
    for (int c = 0; c < 6; ++c) EXPECT_EQ(playback::playerState().channels[c].pan, want[c]) << c;
}

TEST(PlayerControl, WithoutCardOrModuleNothingPlaysAndStopIsHarmless) {
    ScratchDirectory dir("silent");
    for (const char* card : {"none", "sb16", "sb2"}) {
        SCOPED_TRACE(card);
        TestMachine t(TestMachine::quiet(), configFor(dir.path, card));
        startAsTheIntro();
        t.machine.wait(50'000'000);
        EXPECT_FALSE(playback::settings().playing);
        playback::stopPlayback();
        playback::removeSound();
        playback::stopPlayback();
        playback::removeSound();
    }
}

TEST(PlayerControl, PlaysFadesAndStopsOnTheCard) {
    ScratchDirectory dir("play");
    ASSERT_TRUE(xm_writer::writeXmFile(demoSong(4), (dir.path / "TRV.XM").string()));
    TestMachine t(TestMachine::quiet(), configFor(dir.path, "sb16"));
    platform::FarPtr before = t.machine.cpu.vector(0x0D);
    uint32_t heapBefore = t.machine.heap.totalFree();
    startAsTheIntro();
    ASSERT_EQ(player::playerError(), player::LoadError::None);
    ASSERT_TRUE(playback::settings().playing);
    EXPECT_NE(t.machine.cpu.vector(0x0D), before);
    t.machine.wait(2'000'000'000);
    EXPECT_GT(playback::playerState().output.interrupts, 150u);
    // Music reached the buffer: some value of it is not silence.
    const int16_t* b = reinterpret_cast<const int16_t*>(playback::playerState().output.bufferHost);
    int loud = 0;
    for (int i = 0; i < 2048; ++i) loud += b[i] != 0;
    EXPECT_GT(loud, 100);

    int64_t start = t.machine.now();
    playback::stopPlayback();
    double ms = double(t.machine.now() - start) / 1e6;
    // 63 steps of 1 ms, then (1000 x 1024 / 44100 rounded) + 1 = 24 ms, the stop, and 12 ms.
    EXPECT_GE(ms, 63 + 24 + 12);
    EXPECT_LT(ms, 63 + 24 + 12 + 15);
    EXPECT_EQ(playback::settings().masterVolume, 64);  // restored after the fade
    EXPECT_FALSE(player::moduleLoaded());
    EXPECT_EQ(t.machine.heap.totalFree(), heapBefore);
    uint64_t served = playback::playerState().output.interrupts;
    t.machine.wait(100'000'000);
    EXPECT_EQ(playback::playerState().output.interrupts, served);  // the card has stopped
    playback::removeSound();
    EXPECT_EQ(t.machine.cpu.vector(0x0D), before);
    EXPECT_FALSE(playback::settings().installed);
    playback::stopPlayback();
    playback::removeSound();
    // Removed, the sound can be set up again: the line is hooked anew.
    playback::initSound();
    EXPECT_TRUE(playback::settings().installed);
    EXPECT_NE(t.machine.cpu.vector(0x0D), before);
    playback::removeSound();
    EXPECT_EQ(t.machine.cpu.vector(0x0D), before);
}

// A one-note song rendered on the card and checked frame by frame against values worked out
// by hand: at 16725 Hz (the card's rate for 16726) note C-5 of a linear XM plays at
// 535232 >> 5 = 16726 Hz, a step of 1 + 3/65536, so frame i of the note reads sample byte i.
// Two channels (a one-channel song is raised to two), amplification 31, volume 64, centre
// pan: each side gets 4 x S x 32 = 128 x S.
TEST(PlayerRender, OneNoteSampleBySample) {
    ScratchDirectory dir("render");
    xm_writer::Song song;
    song.channels = 1;
    song.speed = 1;
    xm_writer::Instrument ins;
    xm_writer::Sample s;
    for (int i = 0; i < 2400; ++i) s.points.push_back(int16_t((i * 7) % 251 - 125));
    ins.samples.push_back(s);
    song.instruments = {ins};
    xm_writer::Pattern p;
    p.rows = 64;
    p.at(0, 0, 1).note = 61;
    p.at(0, 0, 1).instrument = 1;
    song.patterns = {p};
    ASSERT_TRUE(xm_writer::writeXmFile(song, (dir.path / "ONE.XM").string()));
    TestMachine t(TestMachine::quiet(), configFor(dir.path, "sb16"));
    using namespace playback;
    initSound();
    loadModule("ONE.XM");
    ASSERT_EQ(player::playerError(), player::LoadError::None) << player::loadMessage();
    uint8_t mode = 1;
    uint16_t lo, hi, clamped;
    selectOutputMode(mode, lo, hi);
    setMixingRate(16726, clamped);
    ASSERT_EQ(settings().mixingRate, 16726);
    setAmplification(31);  // the load built its table before the amplification was set
    setMasterVolume(64);
    startPlayback();
    OutputState& o = playerState().output;
    // The first interrupt only arms the mixing; the second fills the second half.
    while (o.interrupts < 2) t.machine.wait(1'000'000);
    const int16_t* half = reinterpret_cast<const int16_t*>(o.bufferHost) + 1024;
    // 167 sub-steps per tick: the first row falls on sub-step 167, whose first frame is 332.
    for (int frame = 0; frame < 512; ++frame) {
        int want = frame < 332 ? 0 : 128 * s.points[frame - 332];
        ASSERT_EQ(half[2 * frame], want) << "left, frame " << frame;
        ASSERT_EQ(half[2 * frame + 1], want) << "right, frame " << frame;
    }
    stopPlayback();
    removeSound();
}

std::atomic<bool> countingAllocations{false};
std::atomic<uint64_t> allocationsInInterrupt{0};

}  // namespace

namespace {
void* counted(std::size_t n) noexcept {
    if (countingAllocations.load(std::memory_order_relaxed) && playback::inSoundInterrupt())
        allocationsInInterrupt.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n ? n : 1);
}
void* countedOrThrow(std::size_t n) {
    if (void* p = counted(n)) return p;
    throw std::bad_alloc();
}
}  // namespace

// Every plain form of new and delete goes through malloc and free, so they pair up.
void* operator new(std::size_t n) { return countedOrThrow(n); }
void* operator new[](std::size_t n) { return countedOrThrow(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return counted(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return counted(n); }
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

TEST(PlayerRender, NoAllocationOrLockWaitInsideTheSoundInterrupt) {
    ScratchDirectory dir("alloc");
    ASSERT_TRUE(xm_writer::writeXmFile(demoSong(8), (dir.path / "TRV.XM").string()));
    for (const char* card : {"sb16", "sbpro"}) {
        SCOPED_TRACE(card);
        TestMachine t(TestMachine::quiet(), configFor(dir.path, card));
        startAsTheIntro();
        allocationsInInterrupt = 0;
        const uint64_t waits = platform::interruptLockWaits();
        countingAllocations = true;
        t.machine.wait(40'000'000'000);  // the whole song (31 s) and beyond
        countingAllocations = false;
        EXPECT_GT(playback::playerState().output.interrupts, 500u);
        EXPECT_EQ(allocationsInInterrupt.load(), 0u);
        EXPECT_EQ(platform::interruptLockWaits(), waits);
        EXPECT_TRUE(playback::songStopped());
        playback::stopPlayback();
        playback::removeSound();
    }
}

// The same with modplay's note fades and volume ramps: their copies live in fixed slots.
TEST(PlayerRender, NoteFadesAllocateNothingInsideTheSoundInterrupt) {
    ScratchDirectory dir("alloc-fades");
    ASSERT_TRUE(xm_writer::writeXmFile(demoSong(8), (dir.path / "TRV.XM").string()));
    TestMachine t(TestMachine::quiet(), configFor(dir.path, "sb16"));
    startAsTheIntro();
    playback::setNoteFades(true);
    allocationsInInterrupt = 0;
    countingAllocations = true;
    t.machine.wait(40'000'000'000);
    countingAllocations = false;
    EXPECT_GT(playback::playerState().output.interrupts, 500u);
    EXPECT_EQ(allocationsInInterrupt.load(), 0u);
    playback::stopPlayback();
    playback::removeSound();
}

// While the interrupt runs on the audio thread, the main line does what a scene does on the
// ports (colour table writes, retrace polls) and what the show does with the player; the
// interrupt never waits for a lock the main line holds, and allocates nothing.
TEST(PlayerRender, TheSoundInterruptOnTheAudioThreadNeverWaitsForTheMainLine) {
    ScratchDirectory dir("pulled");
    ASSERT_TRUE(xm_writer::writeXmFile(demoSong(8), (dir.path / "TRV.XM").string()));
    for (const char* card : {"sb16", "sbpro"}) {
        SCOPED_TRACE(card);
        auto host = std::make_unique<PullingHost>();
        PullingHost& pulling = *host;
        platform::Machine machine(*host, configFor(dir.path, card));
        platform::MachineScope scope(machine);
        startAsTheIntro();
        allocationsInInterrupt = 0;
        countingAllocations = true;
        pulling.startPulling();
        for (uint32_t i = 0; !playback::songStopped(); ++i) {
            machine.bus.out8(0x3C8, uint8_t(i));
            for (int k = 0; k < 3; ++k) machine.bus.out8(0x3C9, uint8_t(i >> k));
            machine.bus.in8(0x3DA);
            machine.sync();
        }
        pulling.detachSound();
        countingAllocations = false;
        EXPECT_GT(playback::playerState().output.interrupts, 500u);
        EXPECT_EQ(allocationsInInterrupt.load(), 0u);
        EXPECT_EQ(pulling.waits(), 0u);
        playback::stopPlayback();
        playback::removeSound();
    }
}

TEST(IntroMusic, NoAnswersNoPlayerCall) {
    ScratchDirectory dir("intro");
    ASSERT_TRUE(xm_writer::writeXmFile(demoSong(4, 1), (dir.path / "TRV.XM").string()));
    for (const char* answer : {"n", "j"}) {
        SCOPED_TRACE(answer);
        platform::MachineConfig c = configFor(dir.path, "sb16");
        auto o = TestMachine::quiet();
        o.keys = platform::parseKeyScript(std::string(answer) + "@0,x@3");
        TestMachine t(o, c);
        std::vector<platform::PortBus::Access> trace;
        t.machine.bus.setTrace(&trace);
        t.run([] { intro::runIntro(); });
        t.machine.bus.setTrace(nullptr);
        int cardTraffic = 0;
        for (const auto& a : trace) cardTraffic += a.port >= 0x220 && a.port <= 0x22F;
        if (answer[0] == 'n') {
            EXPECT_EQ(cardTraffic, 0);
        } else {
            EXPECT_GT(cardTraffic, 100);
            EXPECT_FALSE(playback::settings().playing);  // stopped by the exit procedure
        }
    }
}

}  // namespace
