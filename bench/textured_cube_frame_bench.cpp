// One frame of the textured cube in the VGA model: the latched background copy, the
// transform, the depth sort and the fill into the hidden page. Target: under 0.5 ms.
#include "display/scene_data_loader.h"
#include "display/sine_table.h"
#include "display/unchained_vga.h"
#include "platform/hosts/headless/headless_host.h"
#include "platform/machine/machine.h"
#include "scenes/textured_cube.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void BM_TexturedCubeFrame(benchmark::State& state) {
    platform::HeadlessHost::Options options;
    options.echoText = false;
    platform::HeadlessHost host(options);
    platform::MachineConfig config;
    config.dataDirectory = SKV_DATA_DIR;
    platform::Machine machine(host, config);
    platform::MachineScope scope(machine);
    namespace un = display::unchained;
    namespace cube = scenes::textured_cube;

    display::buildStartupSineTable();
    display::setSceneDataOutputSegment();
    un::drawPage() = 0;
    un::setUnchainedMode();
    display::loadScenePicture("skv.d04");
    std::vector<uint8_t> block(20480);
    for (uint32_t i = 0; i < block.size(); ++i) block[i] = un::readVideo(uint16_t(i));
    std::array<scenes::Texture, 5> textures;
    for (int t = 0; t < 5; ++t) textures[t] = {block.data(), uint16_t(64 * t), 10, 10};

    cube::Angles angles;
    for (auto _ : state) {
        un::copyPageLatched(un::drawPage(), 42000);
        cube::drawObject(angles, textures);
        un::drawPage() = un::drawPage() == un::kPageBytes ? 0 : un::kPageBytes;
        angles = {uint16_t((angles.a + 2) % 120), uint16_t((angles.b + 1) % 120), uint16_t((angles.c + 1) % 120)};
    }
}
BENCHMARK(BM_TexturedCubeFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
