// Module files for the loader tests: a folder of its own per test as the machine's data
// directory, and small songs made with the XM writer.
#pragma once

#include "player/loading/load_driver.h"
#include "player/loading/module.h"
#include "test_machine.h"
#include "tools/xm_writer/xm_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace testing_support {

inline std::filesystem::path freshFolder() {
    static int count = 0;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("skv_load_") + std::to_string(getpid()) + "_" + std::to_string(++count) + "_" +
                       (info ? info->name() : "x");
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    auto dir = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

struct MachineMemory {
    uint32_t xmsKilobytes = 16384;
    uint32_t emsKilobytes = 4096;
    bool virtual86 = false;
    bool windows = false;
};

// A machine whose data directory holds the test's module files.
struct ModuleMachine {
    explicit ModuleMachine(MachineMemory memory = {}) : folder(freshFolder()) {
        auto config = TestMachine::defaults();
        config.dataDirectory = folder;
        config.extendedKilobytes = memory.xmsKilobytes;
        config.expandedKilobytes = memory.emsKilobytes;
        config.virtual86 = memory.virtual86;
        if (memory.windows) config.environment["windir"] = "C:\\WINDOWS";
        machine = std::make_unique<TestMachine>(TestMachine::quiet(), config);
    }
    ~ModuleMachine() {
        machine.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    void put(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream(folder / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                             std::streamsize(bytes.size()));
    }
    // Writes the file and loads it; returns the error number.
    player::PlayerError load(const std::vector<uint8_t>& bytes, const std::string& name = "SONG.XM") {
        put(name, bytes);
        player::loadModule(name, player::kLoadOnly);
        return player::playerError();
    }
    platform::Machine& pc() { return machine->machine; }

    std::filesystem::path folder;
    std::unique_ptr<TestMachine> machine;
};

inline std::vector<int16_t> ramp(size_t n, int step = 1, int start = 0) {
    std::vector<int16_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = int16_t(int8_t(start + int(i) * step));
    return v;
}

// Four channels, two patterns (the second empty), two instruments: a looping 8-bit sample
// with a volume envelope, and a 16-bit sample.
inline xm_writer::Song smallSong() {
    xm_writer::Song s;
    s.channels = 4;
    s.orders = {0, 1, 0};
    xm_writer::Pattern p;
    p.rows = 64;
    p.at(0, 0, 4) = {49, 1, 0x40, 0, 0};
    p.at(0, 1, 4) = {61, 2, 0, 0x0F, 0x06};
    p.at(16, 0, 4) = {97, 0, 0, 0, 0};
    p.at(63, 3, 4) = {0, 0, 0, 0x0D, 0};
    s.patterns.push_back(p);
    xm_writer::Pattern empty;
    empty.rows = 32;
    s.patterns.push_back(empty);

    xm_writer::Instrument a;
    a.name = "loop";
    xm_writer::Sample sa;
    sa.points = ramp(1000, 3);
    sa.loopType = 1;
    sa.loopStart = 200;
    sa.loopLength = 600;
    sa.volume = 48;
    a.samples.push_back(sa);
    a.volumeEnvelope.type = 1 | 2;
    a.volumeEnvelope.points = {{0, 64}, {10, 32}, {40, 0}};
    a.volumeEnvelope.sustainPoint = 1;
    a.fadeout = 512;
    s.instruments.push_back(a);

    xm_writer::Instrument b;
    b.name = "wide";
    xm_writer::Sample sb;
    sb.sixteenBit = true;
    for (int i = 0; i < 2000; ++i) sb.points.push_back(int16_t(i * 30 - 30000));
    b.samples.push_back(sb);
    s.instruments.push_back(b);
    return s;
}

}  // namespace testing_support
