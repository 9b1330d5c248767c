// Fuzzes the module load with arbitrary files: every input is loaded on a fresh machine by
// loadModule and must give an error number or a Module that is safe to play, and must give
// back every heap byte, the XMS block and the EMS handles, without a crash or an access
// outside a buffer. A module that loads is then played for 10 seconds of virtual time on the
// machine's card, in an output mode, rate and mixing options taken from the input's length,
// and stopped: no crash, hang or access outside a buffer there either. The name is
// "FUZZ.MOD" when the last byte is odd (so the name test of the detection is reached too),
// else "FUZZ.XM".
//
// Seeds: build/bin/make_xm_seeds DIR and build/bin/make_format_seeds DIR (S3M, MOD of 31
// and 15 samples, MTM, 669); dictionary: fuzz/module_load_fuzz.dict.
//   module_load_fuzz -dict=fuzz/module_load_fuzz.dict -max_len=200000 CORPUS_DIR SEED_DIR
#include "fuzz_folder.h"
#include "module_checks.h"
#include "module_play_settings.h"
#include "platform/hosts/headless/headless_host.h"
#include "platform/machine/machine.h"
#include "player/loading/load_driver.h"
#include "player/loading/module.h"
#include "player/playback/player_control.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

const std::filesystem::path& directory() { return fuzzing::fuzzFolder("module_load_fuzz"); }

void fault(const std::string& what) {
    std::fprintf(stderr, "module_load_fuzz: %s\n", what.c_str());
    std::abort();
}

// Ten seconds of the loaded module in one of the output modes, at one of a few rates, with
// interpolation and smoothing on or off.
void play(size_t size) {
    fuzzing::startPlaybackForInput(size);
    platform::pc().wait(10'000'000'000);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string name = size && (data[size - 1] & 1) ? "FUZZ.MOD" : "FUZZ.XM";
    for (const char* old : {"FUZZ.MOD", "FUZZ.XM"}) std::filesystem::remove(directory() / old);
    FILE* f = std::fopen((directory() / name).c_str(), "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);

    platform::HeadlessHost::Options options;
    options.echoText = false;
    platform::HeadlessHost host(options);
    platform::MachineConfig config;
    config.dataDirectory = directory();
    config.extendedKilobytes = 2048;
    config.expandedKilobytes = size % 3 == 0 ? 0 : 512;  // with and without an EMS driver
    // Every sixth input plays on the 8-bit card (stereo or mono 8-bit output).
    config.soundCard = size % 6 == 5 ? "sbpro" : "sb16";
    platform::Machine machine(host, config);
    platform::MachineScope scope(machine);
    uint32_t freeBefore = machine.heap.totalFree();
    playback::initSound();
    if (!player::playerError().ok()) fault("no sound card");
    playback::loadModule(name);
    if (player::playerError().ok()) {
        std::string problem = testing_support::checkUsableModule();
        if (!problem.empty()) fault("loaded but not playable: " + problem);
        play(size);
    } else if (player::moduleLoaded()) {
        fault("failed but loaded");
    }
    playback::stopPlayback();
    playback::removeSound();
    player::releaseModule();
    if (machine.heap.totalFree() != freeBefore) fault("heap not given back");
    if (machine.xms.handlesInUse() != 0) fault("XMS block kept");
    if (machine.ems.handlesInUse() != 0) fault("EMS handles kept");
    return 0;
}
