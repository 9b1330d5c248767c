// Fuzzes the scene data loader with arbitrary files: every input is loaded on a fresh
// machine into the unchained mode, as the textured cube does, and must end without a crash,
// an access outside a buffer or a lost heap block. Seed it with build/data/skv.d04 and allow
// inputs past one read chunk: fuzz_scene_data_loader -max_len=70000 CORPUS_DIR
#include "display/scene_data_loader.h"
#include "fuzz_folder.h"
#include "display/unchained_vga.h"
#include "platform/hosts/headless/headless_host.h"
#include "platform/machine/machine.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

const std::filesystem::path& directory() { return fuzzing::fuzzFolder("fuzz_scene_data_loader"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* f = std::fopen((directory() / "skv.d04").c_str(), "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);

    platform::HeadlessHost::Options options;
    options.echoText = false;
    platform::HeadlessHost host(options);
    platform::MachineConfig config;
    config.dataDirectory = directory();
    platform::Machine machine(host, config);
    platform::MachineScope scope(machine);
    try {
        display::setSceneDataOutputSegment();
        display::unchained::setUnchainedMode();
        uint32_t freeBefore = machine.heap.totalFree();
        display::loadScenePicture("skv.d04");
        display::setDacBlock(display::scenePaletteTable());
        if (machine.heap.totalFree() != freeBefore) std::abort();
    } catch (const platform::ProgramEnd&) {
        // A read error ends the program; that is an answer, not a fault.
    }
    return 0;
}
