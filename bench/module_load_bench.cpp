// Loading a large XM: 1 MB with 64 patterns of 64 rows and 32 channels and 48 samples, the
// samples in XMS. Target: under 5 ms per load.
#include "platform/hosts/headless/headless_host.h"
#include "platform/machine/machine.h"
#include "player/loading/load_driver.h"
#include "player/loading/module.h"
#include "tools/xm_writer/xm_writer.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

xm_writer::Song largeSong() {
    xm_writer::Song s;
    s.channels = 32;
    for (int p = 0; p < 64; ++p) {
        xm_writer::Pattern pattern;
        pattern.rows = 64;
        for (int r = 0; r < 64; ++r) {
            for (int c = 0; c < 32; c += 2) {
                pattern.at(r, c, 32) = {uint8_t(1 + (r * 7 + c) % 96), uint8_t(1 + (c + p) % 24), 0x40, 0x0A, 0x01};
            }
        }
        s.patterns.push_back(pattern);
        s.orders.push_back(uint8_t(p));
    }
    for (int i = 0; i < 24; ++i) {
        xm_writer::Instrument ins;
        for (int k = 0; k < 2; ++k) {
            xm_writer::Sample smp;
            smp.sixteenBit = k == 1;
            for (int n = 0; n < 10000; ++n) smp.points.push_back(int16_t(smp.sixteenBit ? n * 5 : int8_t(n)));
            smp.loopType = 1;
            smp.loopStart = 1000;
            smp.loopLength = 8000;
            ins.samples.push_back(smp);
        }
        for (size_t n = 48; n < 96; ++n) ins.sampleMap[n] = 1;
        s.instruments.push_back(ins);
    }
    return s;
}

void loadLargeXm(benchmark::State& state) {
    auto dir = std::filesystem::temp_directory_path() / ("skv_bench_load_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::vector<uint8_t> bytes = xm_writer::writeXm(largeSong());
    xm_writer::writeXmFile(largeSong(), (dir / "LARGE.XM").string());
    platform::HeadlessHost::Options options;
    options.echoText = false;
    platform::HeadlessHost host(options);
    platform::MachineConfig config;
    config.dataDirectory = dir;
    config.extendedKilobytes = 16384;
    platform::Machine machine(host, config);
    platform::MachineScope scope(machine);
    for (auto _ : state) {
        player::loadModule("LARGE.XM", player::kLoadOnly);
        if (!player::playerError().ok() || player::currentModule().sampleStorage != player::SampleStorage::Xms)
            state.SkipWithError("load failed");
        player::releaseModule();
    }
    state.counters["file_bytes"] = double(bytes.size());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    std::filesystem::remove_all(dir);
}
BENCHMARK(loadLargeXm)->Unit(benchmark::kMillisecond);

}  // namespace
