// The virtual PC's devices, driven through their ports.
#include "platform/machine/key_codes.h"
#include "test_machine.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>

using testing_support::TestMachine;

namespace {

int countVector(TestMachine& t, uint8_t vector, int64_t until) {
    int count = 0;
    auto entry = t.machine.cpu.defineEntry(platform::layout::kProgramCodeSegment, [&](platform::Regs&) {
        ++count;
        t.machine.bus.out8(0x20, 0x20);
    });
    t.machine.cpu.setVector(vector, entry);
    t.machine.advanceTo(until);
    return count;
}

}  // namespace

// With the registers changed by locked read-modify-writes (an audio thread may raise and end
// interrupts) and by plain ones (a machine on one thread), the controller acts the same.
TEST(Pic8259, MaskInServiceAndEndOfInterrupt) {
    for (const bool oneThread : {false, true}) {
        SCOPED_TRACE(oneThread ? "one thread" : "threads");
        platform::PortBus bus;
        platform::Pic8259Pair pic;
        bus.install(pic, {{0x20, 2}, {0xA0, 2}});
        if (oneThread) pic.keepToOneThread();
        EXPECT_EQ(bus.in8(0x21), 0xB8);
        EXPECT_EQ(bus.in8(0xA1), 0xFF);

        bus.out8(0x21, 0xFF);  // everything masked: a request stays pending
        pic.raise(0);
        EXPECT_FALSE(pic.acknowledge());
        bus.out8(0x21, 0xB8);
        auto v = pic.acknowledge();
        ASSERT_TRUE(v);
        EXPECT_EQ(*v, 8);

        pic.raise(0);  // in service: no second interrupt before the end of interrupt
        EXPECT_FALSE(pic.acknowledge());
        bus.out8(0x20, 0x20);
        EXPECT_EQ(pic.acknowledge().value_or(0), 8);
        bus.out8(0x20, 0x60);  // specific end of interrupt for line 0
        EXPECT_EQ(pic.isr(0), 0);

        // The second controller on line 2: line 10 (vector 0x72) once unmasked on both.
        bus.out8(0xA1, 0xFB);
        bus.out8(0x21, 0xBC);
        pic.raise(10);
        EXPECT_FALSE(pic.acknowledge());  // line 2 of the first is masked
        bus.out8(0x21, 0xB8);
        EXPECT_EQ(pic.acknowledge().value_or(0), 0x72);
        EXPECT_EQ(pic.isr(1), 0x04);
        EXPECT_EQ(pic.isr(0), 0x04);
        bus.out8(0xA0, 0x20);
        bus.out8(0x20, 0x20);
        EXPECT_EQ(pic.isr(1), 0);
        EXPECT_EQ(pic.isr(0), 0);

        // A request withdrawn before it is taken is not delivered.
        pic.raise(0);
        pic.lower(0);
        EXPECT_FALSE(pic.acknowledge());
    }
}

TEST(Pit8253, RateFollowsTheDivisor) {
    TestMachine t;
    auto& bus = t.machine.bus;
    // At power-up the system rate: 1193182 / 65536 = 18.2 Hz.
    EXPECT_EQ(countVector(t, 8, platform::kNanosPerSecond), 18);
    bus.out8(0x43, 0x36);
    bus.out8(0x40, 0x34);
    bus.out8(0x40, 0x12);
    EXPECT_EQ(t.machine.pit.divisor(), 0x1234u);
    int64_t start = t.machine.now();
    EXPECT_EQ(countVector(t, 8, start + 10 * platform::kNanosPerSecond), 2560);  // 256.05 Hz
}

TEST(Pit8253, InterruptsHeldOffWhileDisabled) {
    TestMachine t;
    int count = 0;
    t.machine.cpu.setVector(8, t.machine.cpu.defineEntry(platform::layout::kProgramCodeSegment, [&](platform::Regs&) {
        ++count;
        t.machine.bus.out8(0x20, 0x20);
    }));
    t.machine.cpu.disableInterrupts();
    t.machine.advanceTo(platform::kNanosPerSecond);
    EXPECT_EQ(count, 0);
    t.machine.cpu.enableInterrupts();  // the pending request is served at once
    EXPECT_EQ(count, 1);
}

TEST(BiosTimer, TimeOfDayAdvancesAtTheSystemRate) {
    TestMachine t;
    t.machine.advanceTo(10 * platform::kNanosPerSecond);
    EXPECT_EQ(t.machine.bios.timeOfDay(), 182u);
}

TEST(VgaDac, DefaultPaletteMatchesTheBiosTable) {
    std::ifstream in(std::string(SKV_SOURCE_DIR) + "/tests/data/vga_default_palette.txt");
    ASSERT_TRUE(in);
    auto palette = platform::vgaDefaultPalette();
    std::string line;
    int checked = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream f(line);
        int i, r, g, b;
        f >> i >> r >> g >> b;
        EXPECT_EQ(palette[i * 3], r) << "entry " << i;
        EXPECT_EQ(palette[i * 3 + 1], g) << "entry " << i;
        EXPECT_EQ(palette[i * 3 + 2], b) << "entry " << i;
        ++checked;
    }
    EXPECT_EQ(checked, 256);
}

TEST(VgaDac, PortsKeepTheLowSixBits) {
    TestMachine t;
    auto& bus = t.machine.bus;
    bus.out8(0x3C8, 255);
    for (uint8_t v : {63, 64 + 5, 255}) bus.out8(0x3C9, v);
    const auto& c = t.machine.vga.dac().colours();
    EXPECT_EQ(c[765], 63);
    EXPECT_EQ(c[766], 5);
    EXPECT_EQ(c[767], 63);
    EXPECT_EQ(c[762], 0);  // entry 254 untouched
    // The index advances after every third component.
    bus.out8(0x3C8, 10);
    for (int i = 0; i < 6; ++i) bus.out8(0x3C9, uint8_t(i + 1));
    EXPECT_EQ(c[33], 4);
    EXPECT_EQ(c[35], 6);
}

TEST(VgaStatus, RetraceBitFollowsTheSeventyHertzFrameClock) {
    TestMachine t;
    auto& bus = t.machine.bus;
    EXPECT_TRUE(bus.in8(0x3DA) & 0x08);  // the clock starts at a retrace
    t.machine.advanceTo(platform::kNanosPerSecond / 140);
    EXPECT_FALSE(bus.in8(0x3DA) & 0x08);
    // Polling it passes time: a wait for the next retrace ends at the next 1/70 s.
    while (!(bus.in8(0x3DA) & 0x08)) {}
    int64_t next = platform::kNanosPerSecond / 70;
    EXPECT_GE(t.machine.now(), next);
    EXPECT_LT(t.machine.now(), next + 10'000);
}

// Every way of writing video memory leaves bytes that the next mode set clears, again
// after a clear.
TEST(VgaMemory, AModeSetClearsWhatEachWayOfWritingLeft) {
    const uint8_t block[3] = {7, 8, 9};
    const std::function<void(platform::Vga&)> writes[] = {
        [](platform::Vga& vga) { vga.write(0x1235, 5); },
        [&](platform::Vga& vga) { vga.writeBlock(0x1234, block, 3); },
    };
    for (const auto& write : writes) {
        TestMachine t;
        auto& vga = t.machine.vga;
        for (int round = 0; round < 2; ++round) {
            vga.setMode(platform::video_mode::kGraphics);
            write(vga);
            int nonZero = 0;
            for (int p = 0; p < 4; ++p)
                for (uint32_t i = 0; i < platform::Vga::kPlaneSize; ++i) nonZero += vga.plane(p, i) != 0;
            EXPECT_GT(nonZero, 0) << round;
            vga.setMode(platform::video_mode::kGraphics);
            for (int p = 0; p < 4; ++p)
                for (uint32_t i = 0; i < platform::Vga::kPlaneSize; ++i) ASSERT_EQ(vga.plane(p, i), 0) << round;
        }
    }
}

TEST(UnclaimedPort, ReadsAllOnes) {
    TestMachine t;
    EXPECT_EQ(t.machine.bus.in8(0x2F0), 0xFF);
    t.machine.bus.out8(0x2F0, 1);
}

namespace {
// Answers each port with its low byte plus what was last written to it.
class EchoDevice : public platform::PortDevice {
public:
    uint8_t portRead(uint16_t port) override { return uint8_t(port + written[port]); }
    void portWrite(uint16_t port, uint8_t value) override { written[port] = value; }
    std::map<uint16_t, uint8_t> written;
};
}  // namespace

TEST(PortBus, ARangeAcrossBlocksOfPortsAnswersOnlyItsOwnPorts) {
    platform::PortBus bus;
    EchoDevice device;
    bus.install(device, {{0x2FE, 4}, {0xFFFF, 1}});
    for (uint16_t port : {0x2FE, 0x2FF, 0x300, 0x301, 0xFFFF}) {
        bus.out8(port, 3);
        EXPECT_EQ(bus.in8(port), uint8_t(port + 3)) << std::hex << port;
    }
    for (uint16_t port : {0x0, 0x2FD, 0x302, 0x1234, 0xFFFE}) {
        bus.out8(port, 3);
        EXPECT_EQ(bus.in8(port), 0xFF) << std::hex << port;
    }
    EXPECT_EQ(device.written.size(), 5u);
    bus.remove(device);
    for (uint16_t port : {0x2FE, 0x301, 0xFFFF}) EXPECT_EQ(bus.in8(port), 0xFF) << std::hex << port;
}

namespace {
struct CountUnit {
    int value = 0;
};
}  // namespace

// A unit belongs to the machine the program runs on: a nested machine starts its own, the
// outer one's comes back when the inner scope ends, and outside any machine one process-wide
// unit stands in, the same before and after.
TEST(ProgramUnits, FollowTheMachineInScope) {
    platform::programUnit<CountUnit>().value = 7;
    {
        TestMachine outer;
        EXPECT_EQ(platform::programUnit<CountUnit>().value, 0);
        platform::programUnit<CountUnit>().value = 1;
        {
            TestMachine inner;
            EXPECT_EQ(platform::programUnit<CountUnit>().value, 0);
            platform::programUnit<CountUnit>().value = 2;
        }
        EXPECT_EQ(platform::programUnit<CountUnit>().value, 1);
        EXPECT_EQ(&platform::programUnit<CountUnit>(), &outer.machine.units.get<CountUnit>());
    }
    EXPECT_EQ(platform::programUnit<CountUnit>().value, 7);
    // A machine that ends while it is current leaves the program outside any machine.
    platform::HeadlessHost host(TestMachine::quiet());
    auto machine = std::make_unique<platform::Machine>(host, TestMachine::defaults());
    platform::MachineScope scope(*machine);
    platform::programUnit<CountUnit>().value = 3;
    machine.reset();
    EXPECT_FALSE(platform::hasMachine());
    EXPECT_EQ(platform::programUnit<CountUnit>().value, 7);
}

TEST(Keyboard, TestAndReadThroughTheBios) {
    TestMachine t;
    platform::Regs r;
    r.setAh(0x01);
    t.machine.cpu.interrupt(0x16, r);
    EXPECT_TRUE(r.zero);
    t.machine.keyboard.push(*platform::keyForName("j"));
    t.machine.keyboard.push(*platform::keyForName("f1"));
    r.setAh(0x01);
    t.machine.cpu.interrupt(0x16, r);
    EXPECT_FALSE(r.zero);
    EXPECT_EQ(r.al(), 'j');
    r.setAh(0x00);
    t.machine.cpu.interrupt(0x16, r);
    EXPECT_EQ(r.al(), 'j');
    r.setAh(0x00);
    t.machine.cpu.interrupt(0x16, r);
    EXPECT_EQ(r.ax(), 0x3B00);
    // A full buffer drops what comes after its fifteenth key.
    for (int i = 0; i < 20; ++i) t.machine.keyboard.push(*platform::keyForCharacter('a'));
    int n = 0;
    while (t.machine.keyboard.pop()) ++n;
    EXPECT_EQ(n, 15);
}

TEST(KeyScript, ParsesNamesAndTimes) {
    auto keys = platform::parseKeyScript("space@1.5,n@0,comma@2");
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0].when, 0);
    EXPECT_EQ(keys[0].key & 0xFF, 'n');
    EXPECT_EQ(keys[1].when, 1'500'000'000);
    EXPECT_EQ(keys[1].key & 0xFF, ' ');
    EXPECT_EQ(keys[2].key & 0xFF, ',');
    for (const char* bad : {"n", "@1", "n@", "n@x", "nope@1", "n@-1"})
        EXPECT_THROW(platform::parseKeyScript(bad), std::invalid_argument) << bad;
}

// A bad time or entry is refused with the character where it starts.
TEST(KeyScript, RefusesWhatIsNotDecimalSecondsAndSaysWhere) {
    const struct {
        const char* script;
        const char* where;
    } cases[] = {
        {"j@0x10", "at character 3:"}, {"j@ 1", "at character 3:"}, {"n@0,j@-1", "at character 7:"},
        {"j@1e3", "at character 3:"}, {"j@nan", "at character 3:"}, {"j@inf", "at character 3:"},
        {"j@1000001", "at character 3:"}, {"j@1,", "at character 4:"}, {",j@1", "at character 1:"},
        {"n@0, j@1", "at character 5:"}, {"j@1.", "at character 3:"},
    };
    for (const auto& c : cases) {
        try {
            platform::parseKeyScript(c.script);
            ADD_FAILURE() << c.script << " was taken";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.where, 0), 0u) << c.script << ": " << e.what();
        }
    }
}

TEST(Dos, FilesByNameWithoutCaseAndResultCodes) {
    auto dir = std::filesystem::temp_directory_path() / "skv_dos_test";
    std::filesystem::create_directories(dir);
    { std::ofstream(dir / "Trv.Xm") << "abcdef"; }
    auto config = TestMachine::defaults();
    config.dataDirectory = dir;
    TestMachine t(TestMachine::quiet(), config);
    auto& dos = t.machine.dos;
    platform::DosFile f;
    EXPECT_EQ(dos.reset(f, "missing.bin"), 2);
    EXPECT_EQ(dos.reset(f, "../etc/passwd"), 2);
    ASSERT_EQ(dos.reset(f, "TRV.XM"), 0);
    uint32_t size = 0;
    EXPECT_EQ(dos.fileSize(f, size), 0);
    EXPECT_EQ(size, 6u);
    char buf[8] = {};
    EXPECT_EQ(dos.blockRead(f, buf, 4), 0);
    EXPECT_EQ(std::string(buf, 4), "abcd");
    EXPECT_EQ(dos.blockRead(f, buf, 4), 100);  // past the end
    EXPECT_EQ(dos.seekTo(f, 1), 0);
    uint32_t got = 0;
    EXPECT_EQ(dos.blockRead(f, buf, 8, &got), 0);
    EXPECT_EQ(got, 5u);
    EXPECT_EQ(dos.closeFile(f), 0);
    EXPECT_EQ(dos.closeFile(f), 103);
    std::filesystem::remove_all(dir);
}

TEST(Heap, MarkAndReleaseGiveEverythingBack) {
    TestMachine t;
    auto& heap = t.machine.heap;
    uint32_t before = heap.totalFree();
    auto a = heap.allocate(100);
    auto mark = heap.mark();
    auto b = heap.allocate(64000);
    heap.free(a, 100);
    auto c = heap.allocate(50);  // into the hole below the mark
    ASSERT_FALSE(b.isNull());
    ASSERT_FALSE(c.isNull());
    EXPECT_TRUE(heap.allocate(0).isNull());
    EXPECT_TRUE(heap.allocate(65529).isNull());
    heap.release(mark);
    EXPECT_EQ(heap.totalFree(), before);
}
