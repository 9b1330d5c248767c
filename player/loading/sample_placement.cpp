#include "player/loading/sample_placement.h"

#include "drivers/ems_driver.h"
#include "drivers/xms_driver.h"
#include "platform/machine/machine.h"
#include "player/loading/load_context.h"
#include "player/loading/load_driver.h"
#include "player/loading/module.h"
#include "player/loading/sample_loading.h"

#include <algorithm>

namespace player {

namespace {

constexpr uint32_t kEmsPageKilobytes = 16;

bool namesEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto up = [](char ch) { return ch >= 'a' && ch <= 'z' ? char(ch - 32) : ch; };
        if (up(a[i]) != up(b[i])) return false;
    }
    return true;
}

// The variable's presence counts, whatever its value (even an empty one).
bool environmentHas(std::string_view name) {
    const platform::Memory& memory = platform::pc().memory;
    uint32_t at = uint32_t(platform::layout::kEnvironmentSegment) * 16;
    uint32_t end = at + 2048;
    while (at < end && memory.read8(at) != 0) {
        std::string entry;
        while (at < end && memory.read8(at) != 0) entry += char(memory.read8(at++));
        ++at;
        auto eq = entry.find('=');
        if (eq == name.size() && namesEqual(entry.substr(0, eq), name)) return true;
    }
    return false;
}

std::string insufficientBy(const char* memory, uint32_t shortKilobytes) {
    return std::string(memory) + " insufficient by " + std::to_string(shortKilobytes) + " KB";
}

// XMS: true when it was chosen. Allocation or lock failing after the query promised enough
// counts as unavailable.
bool tryXms(uint32_t needed, bool windows, std::string& text) {
    if (windows || drivers::processorInProtectedMode()) {
        text = "XMS unavailable";
        return false;
    }
    if (!drivers::xmsDetect()) return false;
    uint32_t free = drivers::xmsLargestFreeKilobytes();
    if (free < needed) {
        text = insufficientBy("XMS", needed - free);
        return false;
    }
    XmsSampleBlock& block = xmsSampleBlock();
    uint16_t handle = drivers::xmsAllocate(uint16_t(needed));
    uint32_t address = handle ? drivers::xmsLock(handle) : 0;
    if (handle == 0 || address == 0) {
        if (handle) drivers::xmsFree(handle);
        text = "XMS unavailable";
        return false;
    }
    block = {true, handle, address, needed};
    drivers::enterFlatRealMode();
    return true;
}

}  // namespace

XmsSampleBlock& xmsSampleBlock() { return platform::programUnit<XmsSampleBlock>(); }

uint32_t neededKilobytes(uint32_t totalSampleBytes, uint32_t sampleCount) {
    uint32_t kilobytes = (totalSampleBytes >> 10) + sampleCount;
    // With two samples or more the extra kilobyte per sample covers every guard area; a single
    // sample of, say, 1000 bytes needs 1512 bytes, more than the one kilobyte the rule gives.
    uint64_t exact = (uint64_t(totalSampleBytes) + uint64_t(sampleCount) * kGuardBytes + 1023) / 1024;
    return uint32_t(std::max<uint64_t>(kilobytes, exact));
}

void placeSamples() {
    Module& m = currentModule();
    const LoadContext& c = loadContext();
    platform::Heap& heap = platform::pc().heap;

    bool emsPresent = false;
    uint32_t emsFreeKilobytes = 0;
    if (drivers::emsDetect(emsPresent) == 0 && emsPresent) {
        uint16_t unallocated = 0, total = 0;
        if (drivers::emsFreePageCount(unallocated, total) == 0) emsFreeKilobytes = uint32_t(unallocated) * kEmsPageKilobytes;
    } else {
        emsPresent = false;
    }
    m.sampleStorage = SampleStorage::None;
    playerError().clear();
    std::string xmsText, emsText;
    // Unrolled ping-pong loops take more than their samples' bytes in the file, and more in
    // XMS, whose storage limit lets longer loops unroll, than in EMS or conventional memory.
    uint32_t xmsUnrolled = unrolledLoopBytes(m, kXmsSampleLimit);
    uint32_t segmentUnrolled = unrolledLoopBytes(m, kConventionalSampleLimit);
    // Kept in 32 bits: a 16-bit count would wrap for huge declared lengths and under-allocate.
    const uint32_t total = uint32_t(std::min<uint64_t>(c.totalSampleBytes, 0xFFFFFFFFu));
    uint32_t xmsNeeded = neededKilobytes(addClamped(total, xmsUnrolled), m.sampleCount);
    uint32_t needed = neededKilobytes(addClamped(total, segmentUnrolled), m.sampleCount);
    uint32_t conventionalNeeded = addClamped(c.moduleExtent, segmentUnrolled);
    bool windows = environmentHas("windir");

    if (tryXms(xmsNeeded, windows, xmsText)) {
        m.sampleStorage = SampleStorage::Xms;
        return;
    }
    if ((windows && heap.largestFree() >= conventionalNeeded) || !emsPresent) {
        emsText = "EMS unavailable";
    } else if (emsFreeKilobytes < needed) {
        emsText = insufficientBy("EMS", needed - emsFreeKilobytes);
    } else {
        m.sampleStorage = SampleStorage::Ems;
        return;
    }
    std::string joined = xmsText.empty() ? emsText : emsText.empty() ? xmsText : xmsText + ". " + emsText;
    if (!joined.empty()) {
        setLoadMessage(joined);
        playerError() = load_error::kSampleMemory;
    }
    if (heap.largestFree() >= conventionalNeeded) {
        m.sampleStorage = SampleStorage::Conventional;
        playerError().clear();
    } else {
        playerError() = load_error::kSampleMemory;
    }
}

void releaseXmsSampleBlock() {
    XmsSampleBlock& block = xmsSampleBlock();
    if (!block.allocated) return;
    drivers::xmsUnlock(block.handle);
    drivers::xmsFree(block.handle);
    block = {};
}

}  // namespace player
