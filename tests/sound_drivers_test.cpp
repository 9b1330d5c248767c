// The sound card drivers as port traffic: detection and configuration, DSP and DMA
// programming, the interrupt line's vector, mask and end of interrupt.
#include "drivers/dma_programming.h"
#include "drivers/dsp_programming.h"
#include "drivers/interrupt_controller.h"
#include "drivers/sound_blaster_detection.h"
#include "player/loading/module.h"
#include "test_machine.h"

#include <gtest/gtest.h>

using platform::FarPtr;
using platform::PortBus;
using testing_support::TestMachine;

namespace {

using Writes = std::vector<std::pair<uint16_t, uint8_t>>;

// Replaces the default environment as a whole instead of merging into it, so a test that passes no
// map starts with no variables from the defaults.
platform::MachineConfig withCard(const char* card, std::map<std::string, std::string> env = {}) {
    auto c = TestMachine::defaults();
    c.soundCard = card;
    c.environment = std::move(env);
    return c;
}

// Records bus traffic from the end of construction on. The base class has built the machine before
// the trace is attached, so what construction itself does on the ports is not in the list.
struct Traced : TestMachine {
    explicit Traced(const char* card, std::map<std::string, std::string> env = {})
        : TestMachine(quiet(), withCard(card, std::move(env))) {
        machine.bus.setTrace(&trace);
    }
    // The trace vector is a member and dies before the base class does, so the bus must let go of
    // it here, while the machine still exists.
    ~Traced() { machine.bus.setTrace(nullptr); }
    // Leaves the reads out, so a comparison of command bytes does not depend on how often a driver
    // polls a status port.
    Writes writes() const {
        Writes w;
        for (const auto& a : trace)
            if (a.write) w.emplace_back(a.port, a.value);
        return w;
    }
    // Every access as text, "o226=01" for a write and "i22E" for a read.
    std::string accesses() const {
        std::string s;
        char b[16];
        for (const auto& a : trace) {
            if (a.write) std::snprintf(b, sizeof b, "o%X=%02X ", a.port, a.value);
            else std::snprintf(b, sizeof b, "i%X ", a.port);
            s += b;
        }
        return s;
    }
    std::vector<PortBus::Access> trace;
};

// A DSP of a chosen version at 0x220 with a chosen interrupt-select value, for the versions
// and mixer values the card models never give.
struct FakeDsp : platform::PortDevice {
    FakeDsp(uint8_t major, uint8_t interruptSelect) : major(major), interruptSelect(interruptSelect) {}
    uint8_t portRead(uint16_t port) override {
        switch (port) {
        // Bit 7 is the data-ready flag: 0xFF while an answer is queued, 0x7F once the queue is
        // empty.
        case 0x22E: return queue.empty() ? 0x7F : 0xFF;
        case 0x22A: {
            // Guards front() and erase(), which are undefined on an empty vector.
            if (queue.empty()) return 0;
            uint8_t v = queue.front();
            queue.erase(queue.begin());
            return v;
        }
        // Register 0x80 gives the value under test and each other index gives 0x22, so the channel
        // register 0x81 reads as channels 1 and 5 (bits 1 and 5 set).
        case 0x225: return index == 0x80 ? interruptSelect : 0x22;
        // Bit 7 clear means ready for a byte, so a driver waiting to write goes on at once.
        case 0x22C: return 0x7F;
        default: return 0xFF;
        }
    }
    void portWrite(uint16_t port, uint8_t value) override {
        // A reset is a 1 followed by a 0. The answer 0xAA is queued on the 0, and assigning the
        // queue drops whatever an earlier command left there.
        if (port == 0x226 && value == 0) queue = {0xAA};
        if (port == 0x22C && value == 0xE1) queue = {major, 7};
        if (port == 0x224) index = value;
    }
    uint8_t major, interruptSelect, index = 0;
    std::vector<uint8_t> queue;
};

// Returns void because the ASSERT macros leave the function they stand in with a plain return.
void detectReady(TestMachine&) {
    ASSERT_EQ(drivers::detectSoundCard(), drivers::CardError::None);
    ASSERT_TRUE(drivers::soundCard().ready);
}

}  // namespace

TEST(SoundBlasterDetection, SixteenBitCardConfiguresFromItsMixerWithoutProbingFurther) {
    Traced t("sb16");
    EXPECT_EQ(drivers::detectSoundCard(), drivers::CardError::None);
    const auto& c = drivers::soundCard();
    EXPECT_EQ(c.base, 0x220);
    EXPECT_EQ(c.dspVersion, "4.05");
    // The major version is kept as the character '4', not the number 4.
    EXPECT_EQ(c.dspMajor, '4');
    EXPECT_EQ(c.interruptLine, 5);
    EXPECT_EQ(c.dma8, 1);
    EXPECT_EQ(c.dma16, 5);
    EXPECT_EQ(c.acknowledgePort, 0x22F);
    EXPECT_TRUE(c.sixteenBitCard());
    // Compares reads as well as writes, so one extra poll or a probe of another base would fail
    // here.
    EXPECT_EQ(t.accesses(),
              "o226=01 o226=00 i22E i22A "          // reset, data ready, 0xAA
              "i22C o22C=E1 i22E i22A i22E i22A "   // version 4, 5
              "o224=80 i225 o224=81 i225 ");        // line, channels; no BLASTER needed
}

TEST(SoundBlasterDetection, NoCardProbesTheFiveBasesInOrder) {
    Traced t("none");
    EXPECT_EQ(drivers::detectSoundCard(), drivers::CardError::NoCard);
    EXPECT_FALSE(drivers::soundCard().ready);
    std::vector<uint16_t> resets;
    // Each probe begins by writing 1 to base + 6, so keeping those writes alone gives the order of
    // the bases: 0x220 first, then 0x200, 0x210, 0x230 and 0x240.
    for (auto [port, value] : t.writes())
        if (value == 1) resets.push_back(port);
    EXPECT_EQ(resets, (std::vector<uint16_t>{0x206 + 0x20, 0x206, 0x216, 0x236, 0x246}));
    // With nothing there, the operations that need a card send nothing.
    t.trace.clear();
    drivers::setOutputRate16(44100);
    drivers::startOutput(1, 2048);
    drivers::stopOutput();
    // False is also the answer for a buffer that crosses no page, so it does not by itself tell
    // that the channel was programmed.
    EXPECT_FALSE(drivers::programDma16(5, {0, 0x2000}, 2048));
    drivers::setDmaMode8(1);
    drivers::endOfInterrupt(5);
    EXPECT_TRUE(t.trace.empty());
}

TEST(SoundBlasterDetection, OlderCardsReadLineAndChannelFromBlaster) {
    using drivers::CardError;
    struct Case {
        const char* card;
        const char* blaster;  // null: none in the environment
        drivers::CardError error;
        uint8_t line, dma8;
    };
    const Case cases[] = {
        {"sbpro", "A220 I5 D1 T4", CardError::None, 5, 1},
        {"sbpro", "a220 i7 d3 t4", CardError::None, 7, 3},  // letter case does not matter
        {"sbpro", "A220 I10 D1", CardError::None, 10, 1},   // both digits of line 10
        {"sbpro", "I5 D1", CardError::BlasterValue, 0, 0},  // no space before the I
        {"sbpro", "A220 I5", CardError::BlasterValue, 0, 0},
        {"sbpro", "A220 IX D1", CardError::BlasterValue, 0, 0},
        {"sbpro", "A220 I5 D5", CardError::BlasterValue, 0, 0},  // not an 8-bit channel
        {"sbpro", "A220 I16 D1", CardError::BlasterValue, 0, 0},
        {"sbpro", "", CardError::NoBlaster, 0, 0},
        {"sb2", "A220 I7 D1 T3", CardError::None, 7, 1},
        {"sb16", nullptr, CardError::None, 5, 1},
    };
    for (const Case& c : cases) {
        // The null test is needed because a null pointer cannot be appended to a std::string.
        SCOPED_TRACE(std::string(c.card) + " " + (c.blaster ? c.blaster : "(none)"));
        std::map<std::string, std::string> env;
        if (c.blaster) env["BLASTER"] = c.blaster;
        TestMachine t(TestMachine::quiet(), withCard(c.card, env));
        EXPECT_EQ(drivers::detectSoundCard(), c.error);
        EXPECT_EQ(drivers::soundCard().ready, c.error == drivers::CardError::None);
        if (c.error == drivers::CardError::None) {
            EXPECT_EQ(drivers::soundCard().interruptLine, c.line);
            EXPECT_EQ(drivers::soundCard().dma8, c.dma8);
            bool sixteen = std::string(c.card) == "sb16";
            // Only the 16-bit card has a word channel and its own acknowledge port 0x22F. The
            // others report channel 0 and acknowledge at 0x22E.
            EXPECT_EQ(drivers::soundCard().dma16, sixteen ? 5 : 0);
            EXPECT_EQ(drivers::soundCard().acknowledgePort, sixteen ? 0x22F : 0x22E);
        }
    }
}

TEST(SoundBlasterDetection, VersionBelowTwoAndUnknownInterruptSelect) {
    struct Case {
        uint8_t major, interruptSelect;
        drivers::CardError error;
        uint8_t line;
    };
    for (const Case& c : {Case{1, 0x02, drivers::CardError::DspVersion, 0}, Case{4, 0x00, drivers::CardError::InterruptSelect, 0},
                          Case{4, 0x03, drivers::CardError::InterruptSelect, 0}, Case{4, 0x08, drivers::CardError::None, 10}, Case{4, 0x01, drivers::CardError::None, 2}}) {
        // Packs both inputs into one number: major 4 with select 0x08 shows as 4008.
        SCOPED_TRACE(int(c.major) * 1000 + c.interruptSelect);
        TestMachine t;
        FakeDsp dsp(c.major, c.interruptSelect);
        t.machine.bus.install(dsp, {{0x224, 12}});
        EXPECT_EQ(drivers::detectSoundCard(), c.error);
        if (c.error == drivers::CardError::None) {
            EXPECT_EQ(drivers::soundCard().interruptLine, c.line);
            EXPECT_EQ(drivers::soundCard().dma16, 5);
        }
        // The device is declared after the machine and so is destroyed first; it has to leave the
        // bus before that.
        t.machine.bus.remove(dsp);
    }
}

TEST(SoundBlasterDetection, EnvironmentLookup) {
    TestMachine t(TestMachine::quiet(),
                  withCard("none", {{"blasterx", "A1"}, {"COMSPEC", "C:\\COMMAND.COM"}, {"PATH", "  = C:\\DOS"}}));
    EXPECT_EQ(drivers::environmentValue("PATH"), "C:\\DOS");        // spaces and "=" skipped
    EXPECT_EQ(drivers::environmentValue("comspec"), "C:\\COMMAND.COM");
    // The name is matched as a prefix without regard to case. After BLASTER the entry goes on with
    // "x=A1", and as that does not start with a space or "=", nothing more is skipped.
    EXPECT_EQ(drivers::environmentValue("BLASTER"), "x=A1");         // a longer name also matches
    EXPECT_EQ(drivers::environmentValue("WINDIR"), "");
}

TEST(DspProgramming, SixteenBitCardTraffic) {
    Traced t("sb16");
    detectReady(t);
    auto run = [&](auto f) {
        t.trace.clear();
        f();
        return t.writes();
    };
    // The rate goes out high byte first: 44100 is 0xAC44.
    EXPECT_EQ(run([] { drivers::setOutputRate16(44100); }), (Writes{{0x22C, 0x41}, {0x22C, 0xAC}, {0x22C, 0x44}}));
    EXPECT_EQ(run([] { drivers::stopOutput(); }), Writes{});  // nothing started yet
    // The length is the whole ring, and the card is given half of it less one, low byte first:
    // 2048 / 2 - 1 = 1023 = 0x03FF. That yields an interrupt at each half. Mode 3 is mono (0x10)
    // and mode 1 stereo (0x30).
    EXPECT_EQ(run([] { drivers::startOutput(3, 2048); }),
              (Writes{{0x22C, 0xB6}, {0x22C, 0x10}, {0x22C, 0xFF}, {0x22C, 0x03}}));
    EXPECT_EQ(run([] { drivers::startOutput(1, 2048); }),
              (Writes{{0x22C, 0xB6}, {0x22C, 0x30}, {0x22C, 0xFF}, {0x22C, 0x03}}));
    // Mode 0 is the 8-bit card's output, so this card is sent nothing and the stereo output
    // started above is still the one to stop.
    EXPECT_EQ(run([] { drivers::startOutput(0, 2048); }), Writes{});
    EXPECT_EQ(run([] { drivers::stopOutput(); }), (Writes{{0x22C, 0xD9}}));  // the speaker stays on
    // Each byte waits for the write status first.
    t.trace.clear();
    drivers::writeDsp(0xD1);
    // One status read and one write, since the card is ready at the first poll.
    ASSERT_EQ(t.trace.size(), 2u);
    EXPECT_FALSE(t.trace[0].write);
    EXPECT_EQ(t.trace[0].port, 0x22C);
    EXPECT_EQ(run([] { drivers::writeMixer(0x0E, 0x22); }), (Writes{{0x224, 0x0E}, {0x225, 0x22}}));
    EXPECT_EQ(drivers::readMixer(0x81), 0x22);
}

TEST(DspProgramming, EightBitCardTraffic) {
    Traced t("sbpro");
    detectReady(t);
    t.trace.clear();
    // Stereo doubles the byte rate: 65536 - 256000000 / (21740 * 2) is about 59648, or 0xE900, and
    // only its high byte 0xE9 is sent.
    drivers::setRateConstant(21740, true);
    drivers::setBlockSize(1024);
    // The block size went out with the 0x48 command before, so starting adds just 0xD1 and 0x90
    // and no length.
    drivers::startOutput(0, 1024);
    EXPECT_EQ(t.writes(), (Writes{{0x22C, 0x40}, {0x22C, 0xE9}, {0x22C, 0x48}, {0x22C, 0xFF}, {0x22C, 0x03},
                                  {0x22C, 0xD1}, {0x22C, 0x90}}));
    t.trace.clear();
    drivers::stopOutput();  // a reset: 1, 0, then the answer
    EXPECT_EQ(t.accesses(), "o226=01 o226=00 i22E i22A ");
    EXPECT_FALSE(t.machine.soundBlaster->playing());

    EXPECT_EQ(drivers::timeConstant(22050, false), 53926);  // 65536 - 11609.98
    EXPECT_EQ(drivers::timeConstant(0, true), 0);  // no division by zero: the lowest rate
    // 256000000 / 1000 is 256000, more than 65536, so the result is held at 0 instead of wrapping.
    EXPECT_EQ(drivers::timeConstant(1000, false), 0);
}

TEST(DspProgramming, VersionTwoCardGetsNoOutputCommands) {
    Traced t("sb2");
    detectReady(t);
    t.trace.clear();
    drivers::setOutputRate16(44100);  // the caller sends this to 16-bit cards only; it is sent as asked
    t.trace.clear();
    drivers::startOutput(0, 1024);
    drivers::stopOutput();
    EXPECT_TRUE(t.trace.empty());
}

TEST(DmaProgramming, ModesAndChannelsAsPortTraffic) {
    Traced t("sb16");
    detectReady(t);
    auto run = [&](auto f) {
        t.trace.clear();
        f();
        return t.writes();
    };
    // The channel is masked (4 + 1) while its mode changes and opened again last. Channel 5 below
    // sends the same values to the second controller, where it is number 1.
    EXPECT_EQ(run([] { drivers::setDmaMode8(1); }), (Writes{{0x0A, 0x05}, {0x0B, 0x59}, {0x08, 0x00}, {0x0A, 0x01}}));
    EXPECT_EQ(run([] { drivers::setDmaMode16(5); }), (Writes{{0xD4, 0x05}, {0xD6, 0x59}, {0xD0, 0x00}, {0xD4, 0x01}}));
    // Starts as true so that the false expected below must come from the call.
    bool crossing = true;
    // The pointer is offset first, then segment: 0x12000 + 0x340 = 0x12340, sent as 0x40, 0x23 and
    // page 1. The count is 2048 - 1 = 0x07FF. Each write to 0x0C resets the byte order, so the
    // next pair starts with its low byte.
    EXPECT_EQ(run([&] { crossing = drivers::programDma8(1, {0x0340, 0x1200}, 2048); }),
              (Writes{{0x0A, 0x05}, {0x0C, 0}, {0x02, 0x40}, {0x02, 0x23}, {0x0C, 0}, {0x03, 0xFF}, {0x03, 0x07},
                      {0x83, 0x01}, {0x0A, 0x01}}));
    EXPECT_FALSE(crossing);
    EXPECT_EQ(run([&] { crossing = drivers::programDma16(5, {0x0000, 0x2300}, 2048); }),
              (Writes{{0xD4, 0x05}, {0xD8, 0}, {0xC4, 0x00}, {0xC4, 0x18}, {0xD8, 0}, {0xC6, 0xFF}, {0xC6, 0x07},
                      {0x8B, 0x02}, {0xD4, 0x01}}));
    EXPECT_FALSE(crossing);
    auto s = t.machine.dma.channel(5);
    EXPECT_EQ(s.baseAddress, 0x1800);  // word 0x11800 within the 128 KB page 2
    EXPECT_EQ(s.page, 0x02);
}

TEST(DmaProgramming, PageCrossingLeavesTheChannelUnprogrammed) {
    Traced t("sb16");
    detectReady(t);
    struct Case {
        bool sixteen;
        FarPtr buffer;
        uint16_t length;
        bool crossing;
    };
    const Case cases[] = {
        {false, {0x0000, 0x3000}, 2048, true},   // starts on a 64 KB boundary: counts as none left
        {false, {0xF800, 0x2000}, 2048, true},   // ends exactly at the boundary
        {false, {0xF7FF, 0x2000}, 2048, false},
        {false, {0xFC00, 0x2000}, 2048, true},
        {true, {0x0000, 0x4000}, 2048, true},    // 128 KB boundary
        {true, {0x0000, 0x3000}, 2048, false},   // a 64 KB boundary does not matter to word channels
        {true, {0xF000, 0x5000}, 2048, true},    // 0x5F000: 2048 words left to 0x60000
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buffer.linear());
        t.trace.clear();
        // The length counts bytes on channel 1 but words on channel 5, so 2048 covers 4096 bytes
        // there: 0x5F000 + 0x1000 reaches 0x60000 exactly.
        bool crossing = c.sixteen ? drivers::programDma16(5, c.buffer, c.length) : drivers::programDma8(1, c.buffer, c.length);
        EXPECT_EQ(crossing, c.crossing);
        if (c.crossing) {
            uint16_t mask = c.sixteen ? 0xD4 : 0x0A;
            // Channels 1 and 5 are both number 1 within their controllers, so one pair of values
            // fits both. The channel is masked and opened with no address, count or page written
            // between.
            EXPECT_EQ(t.writes(), (Writes{{mask, 0x05}, {mask, 0x01}}));
        }
    }
}

TEST(InterruptController, HookUnhookAndEndOfInterrupt) {
    struct Case {
        uint8_t line, vector;
        uint16_t maskPort;
        uint8_t bit;
        Writes eoi;
    };
    const Case cases[] = {
        {10, 0x72, 0xA1, 0x04, {{0xA0, 0x62}, {0x20, 0x62}}},
        {5, 0x0D, 0x21, 0x20, {{0x20, 0x65}}},
        {2, 0x0A, 0x21, 0x04, {{0x20, 0x62}}},
        {7, 0x0F, 0x21, 0x80, {{0x20, 0x67}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.line));
        // A new machine for each case, so the vector and mask bit left by one line do not reach
        // the next.
        Traced t("sb16");
        detectReady(t);
        auto& m = t.machine;
        EXPECT_EQ(drivers::vectorOfLine(c.line), c.vector);
        FarPtr previous = m.cpu.vector(c.vector);
        FarPtr handler = m.cpu.defineEntry(platform::layout::kProgramCodeSegment, [](platform::Regs&) {});
        FarPtr saved;
        uint8_t maskBefore = m.bus.in8(c.maskPort);
        drivers::hookSoundLine(c.line, handler, saved);
        EXPECT_EQ(saved, previous);
        EXPECT_EQ(m.cpu.vector(c.vector), handler);
        // A clear bit opens the line. The cast is needed because ~ widens the operand to int.
        EXPECT_EQ(m.bus.in8(c.maskPort), uint8_t(maskBefore & ~c.bit));
        if (c.line >= 8) {
            EXPECT_EQ(m.bus.in8(0x21), 0xB8);  // the cascade line is left as it is
        }
        t.trace.clear();
        drivers::endOfInterrupt(c.line);
        EXPECT_EQ(t.writes(), c.eoi);
        drivers::unhookSoundLine(c.line, saved);
        EXPECT_EQ(m.cpu.vector(c.vector), previous);
        // Unhooking sets the mask bit whatever it was before the hook, while the other lines keep
        // their state.
        EXPECT_EQ(m.bus.in8(c.maskPort), uint8_t(maskBefore | c.bit));
    }
}

// The drivers and the card together, as the player uses them: a 16-bit ring whose halves the
// handler is told about, the interrupt at every half, a stop after which none comes.
TEST(SoundDrivers, SixteenBitRingPlaysAndStops) {
    TestMachine t(TestMachine::quiet(), withCard("sb16"));
    detectReady(t);
    auto& m = t.machine;
    const auto& card = drivers::soundCard();
    int interrupts = 0;
    // The card is acknowledged before the controller, so its request is already down when the line
    // may interrupt again.
    FarPtr handler = m.cpu.defineEntry(platform::layout::kProgramCodeSegment, [&](platform::Regs&) {
        ++interrupts;
        drivers::acknowledgeSoundCard();
        drivers::endOfInterrupt(card.interruptLine);
    });
    FarPtr saved;
    drivers::hookSoundLine(card.interruptLine, handler, saved);
    drivers::endOfInterrupt(card.interruptLine);
    drivers::setDmaMode16(card.dma16);
    ASSERT_FALSE(drivers::programDma16(card.dma16, {0x0000, 0x2100}, 2048));
    drivers::setOutputRate16(44100);
    int64_t start = m.now();
    drivers::startOutput(1, 2048);
    drivers::waitMs(100);
    // Half of the 2048-word ring is 1024 words, or 512 stereo frames, about 11.6 ms at 44100 Hz.
    // In 100 ms that makes 8 whole blocks; the division rounds the unfinished one away.
    int64_t blocks = (m.now() - start) * 44100 / 512 / platform::kNanosPerSecond;
    EXPECT_EQ(interrupts, blocks);
    // Keeps the equality above from passing with zero on both sides.
    EXPECT_GE(interrupts, 8);
    drivers::stopOutput();
    int atStop = interrupts;
    drivers::waitMs(100);
    EXPECT_EQ(interrupts, atStop);
    drivers::unhookSoundLine(card.interruptLine, saved);
    // A block that ends while the previous interrupt is unacknowledged counts as late, so zero
    // shows that the handler kept up.
    EXPECT_EQ(m.soundBlaster->statistics().lateBlocks, 0u);
}
