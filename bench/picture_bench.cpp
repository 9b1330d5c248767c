// One rotozoom frame into video memory (target: under 0.5 ms, against the 14.3 ms of a 70 Hz
// frame) and one decode of each intro picture from memory.
#include "display/picture_decoder.h"
#include "platform/hosts/headless/headless_host.h"
#include "platform/machine/machine.h"
#include "scenes/picture_rotozoom.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace {

class MemorySource : public display::PictureSource {
public:
    explicit MemorySource(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    uint32_t read(uint8_t* destination, uint32_t count) override {
        uint32_t n = uint32_t(std::min<size_t>(count, bytes_.size() - at_));
        std::copy_n(bytes_.begin() + long(at_), n, destination);
        at_ += n;
        return n;
    }

private:
    const std::vector<uint8_t>& bytes_;
    size_t at_ = 13;
};

std::vector<uint8_t> pictureFile(const char* name) {
    std::ifstream in(std::filesystem::path(SKV_DATA_DIR) / name, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

void BM_RotozoomFrame(benchmark::State& state) {
    platform::HeadlessHost::Options o;
    o.echoText = false;
    platform::HeadlessHost host(o);
    platform::Machine machine(host, {});
    platform::MachineScope scope(machine);
    machine.vga.setMode(platform::video_mode::kGraphics);
    std::vector<uint8_t> file = pictureFile("intro03.d03"), pixels(64000);
    display::Palette palette;
    MemorySource source(file);
    display::decodePictureData(source, pixels.data(), palette);
    uint16_t rows[200];
    for (int r = 0; r < 200; ++r) rows[r] = uint16_t(320 * r);
    double zoom = 1.2, angle = 0.3;
    for (auto _ : state) {
        scenes::drawRotozoomFrame(pixels.data(), rows, scenes::rotozoomCoefficients(zoom, angle));
        angle += 0.01;
    }
}
BENCHMARK(BM_RotozoomFrame)->Unit(benchmark::kMicrosecond);

void BM_PictureDecode(benchmark::State& state) {
    static const char* kNames[] = {"intro01.d01", "intro02.d02", "intro03.d03"};
    std::vector<uint8_t> file = pictureFile(kNames[state.range(0)]), pixels(64000);
    display::Palette palette;
    for (auto _ : state) {
        MemorySource source(file);
        benchmark::DoNotOptimize(display::decodePictureData(source, pixels.data(), palette));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}
BENCHMARK(BM_PictureDecode)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace
