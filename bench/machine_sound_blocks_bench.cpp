// What the virtual machine itself costs a sound block, without the player: the 16-bit card
// plays a 4096-byte ring in blocks of 512 stereo frames at 44100 Hz (as the player programs
// it), and the block's interrupt runs a handler that only acknowledges the card and ends the
// interrupt. One iteration is one second of virtual time: the event loop, the card's reads
// through the DMA controller, the interrupt's delivery and the handler's port traffic, 86
// blocks of them, with the display's and the timer's events between. Counter "block": the
// time a block costs.
#include "test_machine.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <initializer_list>
#include <utility>

namespace {

void out(platform::Machine& m, std::initializer_list<std::pair<uint16_t, uint8_t>> writes) {
    for (auto [port, value] : writes) m.bus.out8(port, value);
}

void BM_MachineSoundBlocks(benchmark::State& state) {
    platform::MachineConfig config = testing_support::TestMachine::defaults();
    config.soundCard = "sb16";
    testing_support::TestMachine t(testing_support::TestMachine::quiet(), config);
    platform::Machine& m = t.machine;
    uint64_t blocks = 0;
    m.cpu.setVector(0x0D, m.cpu.defineEntry(platform::layout::kProgramCodeSegment, [&](platform::Regs&) {
        ++blocks;
        m.bus.in8(0x22F);
        m.bus.out8(0x20, 0x65);
    }));
    m.bus.out8(0x21, uint8_t(m.bus.in8(0x21) & ~0x20));
    // The DSP reset, DMA channel 5 over the ring at 0x20000 (2048 words, auto-initialise
    // read), then 44100 Hz, 16-bit signed stereo auto-initialise output in blocks of 1024
    // samples.
    out(m, {{0x226, 1}, {0x226, 0}});
    out(m, {{0xD4, 0x05}, {0xD6, 0x59}, {0xD8, 0}, {0xC4, 0x00}, {0xC4, 0x00}, {0xC6, 0xFF}, {0xC6, 0x07},
            {0x8B, 0x02}, {0xD4, 0x01}});
    out(m, {{0x22C, 0x41}, {0x22C, 0xAC}, {0x22C, 0x44}, {0x22C, 0xB6}, {0x22C, 0x30}, {0x22C, 0xFF}, {0x22C, 0x03}});
    for (auto _ : state) m.wait(platform::kNanosPerSecond);
    state.counters["block"] =
        benchmark::Counter(double(blocks), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    out(m, {{0x22C, 0xD9}});
}
BENCHMARK(BM_MachineSoundBlocks)->Unit(benchmark::kMicrosecond);

}  // namespace
