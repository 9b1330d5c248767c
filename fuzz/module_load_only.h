// The load-only module fuzz targets' common part: an input whose signature chooses one of the
// target's loaders is written to a file, loaded by loadModule on a machine with the sound
// card set up (so the playback side's load steps run too, but for the volume table) and
// released again. The load must end with an error number or a Module that is safe to play,
// and give back every heap byte, the XMS block and the EMS handles. Nothing is played: that
// is module_load_fuzz's part, and leaving it out makes these targets some hundred times
// faster.
//
// Inputs that another family's loader would take are rejected (-1), so that a target's corpus
// holds its own formats only.
#pragma once

#include "fuzz_folder.h"
#include "module_checks.h"
#include "platform/hosts/headless/headless_host.h"
#include "platform/machine/machine.h"
#include "player/loading/format_detection.h"
#include "player/loading/load_driver.h"
#include "player/loading/module.h"
#include "player/playback/player_control.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <unistd.h>

namespace fuzz_load {

inline const std::filesystem::path& directory() { return fuzzing::fuzzFolder("fuzz_load"); }

[[noreturn]] inline void fault(const char* target, const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", target, what.c_str());
    std::abort();
}

// One machine with the sound set up (sb16, XMS and EMS), kept for the whole run: building
// one for every input costs more than the load. The checks after each load (heap, XMS and
// EMS all given back) keep every load starting from the same memory. The program-side units
// start afresh when they see another machine, so there is one only; the 8-bit card and the
// machine without EMS are module_load_fuzz's.
inline platform::Machine& rig() {
    static platform::HeadlessHost host([] {
        platform::HeadlessHost::Options options;
        options.echoText = false;
        return options;
    }());
    static platform::Machine machine(host, [] {
        platform::MachineConfig config;
        config.dataDirectory = directory();
        config.extendedKilobytes = 2048;
        config.expandedKilobytes = 512;
        config.soundCard = "sb16";
        return config;
    }());
    static platform::MachineScope scope(machine);
    static const bool ready = [] {
        playback::initSound();
        return player::playerError().ok();
    }();
    if (!ready) fault("fuzz_load", "no sound card");
    return machine;
}

// The playback side's load steps as playback::loadModule installs them, but for the volume
// table: it depends on the settings only, never on the file, and building it would take a
// third of each run.
inline player::PlaybackLoadSteps loadOnlySteps() {
    player::PlaybackLoadSteps steps = playback::playbackLoadSteps();
    steps.buildVolumeTable = nullptr;
    return steps;
}

// Loads `data` as `name` when its signature is one of `families`; -1 when it is not.
inline int loadOnce(const char* target, const uint8_t* data, size_t size, const char* name,
                    std::initializer_list<player::Detected> families) {
    const player::Detected detected = player::detectBySignature(data, size < player::kDetectionBytes ? size : player::kDetectionBytes);
    bool mine = false;
    for (player::Detected d : families) mine = mine || d == detected;
    if (!mine) return -1;

    const std::filesystem::path path = directory() / name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);

    platform::Machine& machine = rig();
    const uint32_t freeBefore = machine.heap.totalFree();
    player::playerError().clear();
    player::loadModule(name, loadOnlySteps());
    if (player::playerError().ok()) {
        const std::string problem = testing_support::checkUsableModule();
        if (!problem.empty()) fault(target, "loaded but not playable: " + problem);
    } else if (player::moduleLoaded()) {
        fault(target, "failed but loaded");
    }
    player::releaseModule();
    if (machine.heap.totalFree() != freeBefore) fault(target, "heap not given back");
    if (machine.xms.handlesInUse() != 0) fault(target, "XMS block kept");
    if (machine.ems.handlesInUse() != 0) fault(target, "EMS handles kept");
    std::filesystem::remove(path);
    return 0;
}

}  // namespace fuzz_load
