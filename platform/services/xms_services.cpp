#include "platform/services/xms_services.h"

#include "platform/machine/machine.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

constexpr uint16_t kInstalledCheck = 0x4300, kGetEntryPoint = 0x4310;
constexpr uint8_t kInstalled = 0x80;
constexpr uint32_t kRealModeEnd = 0x10FFF0;  // FFFF:FFFF + 1
constexpr uint32_t kVideoBegin = uint32_t(layout::kVideoSegment) * 16, kVideoEnd = kVideoBegin + 0x10000;

enum Function : uint8_t {
    kLocalEnableA20 = 0x05,
    kLocalDisableA20 = 0x06,
    kQueryFree = 0x08,
    kAllocate = 0x09,
    kFree = 0x0A,
    kMove = 0x0B,
    kLock = 0x0C,
    kUnlock = 0x0D,
};

void answer(Regs& r, XmsError e) {
    r.setAx(e == XmsError::None ? 1 : 0);
    r.setBl(uint8_t(e));
}

}  // namespace

void XmsServices::install() {
    if (m_.config.extendedKilobytes == 0) return;
    Cpu& cpu = m_.cpu;
    entry_ = cpu.defineEntry(layout::kXmsDriverSegment, [this](Regs& r) { entryPoint(r); });
    previousMultiplex_ = cpu.vector(0x2F);
    cpu.setVector(0x2F, cpu.defineEntry(layout::kXmsDriverSegment, [this](Regs& r) { multiplex(r); }));
}

void XmsServices::multiplex(Regs& r) {
    if (r.ax() == kInstalledCheck) {
        r.setAl(kInstalled);
        return;
    }
    if (r.ax() == kGetEntryPoint) {
        r.es = entry_.segment;
        r.setBx(entry_.offset);
        return;
    }
    m_.cpu.farCall(previousMultiplex_, r);
}

void XmsServices::entryPoint(Regs& r) {
    switch (r.ah()) {
    case kLocalEnableA20:
        ++localA20Count_;
        answer(r, XmsError::None);
        return;
    case kLocalDisableA20:
        if (localA20Count_ > 0) --localA20Count_;
        answer(r, XmsError::None);
        return;
    case kQueryFree: {
        uint32_t largest = std::min<uint32_t>(largestFreeKilobytes(), 0xFFFF);
        uint32_t total = std::min<uint32_t>(totalFreeKilobytes(), 0xFFFF);
        r.setAx(uint16_t(largest));
        r.setDx(uint16_t(total));
        r.setBl(uint8_t(largest == 0 ? XmsError::OutOfMemory : XmsError::None));
        return;
    }
    case kAllocate: {
        uint16_t handle = 0;
        XmsError e = allocate(r.dx(), handle);
        answer(r, e);
        if (e == XmsError::None) r.setDx(handle);
        return;
    }
    case kFree:
        answer(r, free(r.dx()));
        return;
    case kMove: {
        uint32_t at = FarPtr{r.si(), r.ds}.linear();
        const Memory& mem = m_.memory;
        XmsMove q{mem.read32(at), mem.read16(at + 4), mem.read32(at + 6), mem.read16(at + 10), mem.read32(at + 12)};
        answer(r, move(q));
        return;
    }
    case kLock: {
        uint32_t address = 0;
        XmsError e = lock(r.dx(), address);
        answer(r, e);
        if (e == XmsError::None) {
            r.setDx(uint16_t(address >> 16));
            r.setBx(uint16_t(address));
        }
        return;
    }
    case kUnlock:
        answer(r, unlock(r.dx()));
        return;
    default:
        answer(r, XmsError::NotImplemented);
    }
}

XmsServices::Block* XmsServices::block(uint16_t handle) {
    if (handle == 0 || handle > kMaxHandles || !blocks_[handle - 1].used) return nullptr;
    return &blocks_[handle - 1];
}

const XmsServices::Block* XmsServices::block(uint16_t handle) const {
    return const_cast<XmsServices*>(this)->block(handle);
}

std::vector<std::pair<uint32_t, uint32_t>> XmsServices::freeRuns() const {
    std::vector<std::pair<uint32_t, uint32_t>> used;
    for (const Block& b : blocks_)
        if (b.used && b.kilobytes > 0) used.emplace_back(b.firstKilobyte, b.kilobytes);
    std::sort(used.begin(), used.end());
    std::vector<std::pair<uint32_t, uint32_t>> runs;
    uint32_t at = 0;
    for (auto [first, size] : used) {
        if (first > at) runs.emplace_back(at, first - at);
        at = first + size;
    }
    uint32_t pool = m_.memory.extendedSize() / 1024;
    if (pool > at) runs.emplace_back(at, pool - at);
    return runs;
}

uint32_t XmsServices::largestFreeKilobytes() const {
    uint32_t largest = 0;
    for (auto [first, size] : freeRuns()) largest = std::max(largest, size);
    return largest;
}

uint32_t XmsServices::totalFreeKilobytes() const {
    uint32_t total = 0;
    for (auto [first, size] : freeRuns()) total += size;
    return total;
}

int XmsServices::handlesInUse() const {
    return int(std::count_if(std::begin(blocks_), std::end(blocks_), [](const Block& b) { return b.used; }));
}

XmsError XmsServices::allocate(uint32_t kilobytes, uint16_t& handle) {
    auto slot = std::find_if(std::begin(blocks_), std::end(blocks_), [](const Block& b) { return !b.used; });
    if (slot == std::end(blocks_)) return XmsError::OutOfHandles;
    uint32_t first = 0;
    if (kilobytes > 0) {
        auto runs = freeRuns();
        auto fit = std::find_if(runs.begin(), runs.end(), [&](auto run) { return run.second >= kilobytes; });
        if (fit == runs.end()) return XmsError::OutOfMemory;
        first = fit->first;
    }
    *slot = Block{true, first, kilobytes, 0};
    handle = uint16_t(slot - std::begin(blocks_) + 1);
    return XmsError::None;
}

XmsError XmsServices::free(uint16_t handle) {
    Block* b = block(handle);
    if (!b) return XmsError::InvalidHandle;
    if (b->locks > 0) return XmsError::BlockLocked;
    *b = Block{};
    return XmsError::None;
}

XmsError XmsServices::lock(uint16_t handle, uint32_t& linearAddress) {
    Block* b = block(handle);
    if (!b) return XmsError::InvalidHandle;
    if (b->locks == kMaxLockCount) return XmsError::LockCountOverflow;
    ++b->locks;
    linearAddress = layout::kExtendedBase + b->firstKilobyte * 1024;
    return XmsError::None;
}

XmsError XmsServices::unlock(uint16_t handle) {
    Block* b = block(handle);
    if (!b) return XmsError::InvalidHandle;
    if (b->locks == 0) return XmsError::BlockNotLocked;
    --b->locks;
    return XmsError::None;
}

XmsError XmsServices::resolve(uint16_t handle, uint32_t offset, uint32_t length, bool source, Range& out) const {
    XmsError badHandle = source ? XmsError::InvalidSourceHandle : XmsError::InvalidDestinationHandle;
    XmsError badOffset = source ? XmsError::InvalidSourceOffset : XmsError::InvalidDestinationOffset;
    if (handle == 0) {
        uint32_t linear = FarPtr::fromPacked(offset).linear();
        if (uint64_t(linear) + length > kRealModeEnd) return badOffset;
        out = {true, linear};
        return XmsError::None;
    }
    const Block* b = block(handle);
    if (!b) return badHandle;
    if (uint64_t(offset) + length > uint64_t(b->kilobytes) * 1024) return badOffset;
    out = {false, b->firstKilobyte * 1024 + offset};
    return XmsError::None;
}

XmsError XmsServices::move(const XmsMove& q) {
    if (q.length & 1) return XmsError::InvalidLength;
    Range from, to;
    if (XmsError e = resolve(q.sourceHandle, q.sourceOffset, q.length, true, from); e != XmsError::None) return e;
    if (XmsError e = resolve(q.destinationHandle, q.destinationOffset, q.length, false, to); e != XmsError::None)
        return e;
    copy(from, to, q.length);
    return XmsError::None;
}

void XmsServices::copy(const Range& from, const Range& to, uint32_t length) {
    if (length == 0) return;
    Memory& mem = m_.memory;
    auto touchesVideo = [&](const Range& r) {
        return r.conventional && r.address < kVideoEnd && r.address + length > kVideoBegin;
    };
    auto host = [&](const Range& r) {
        return r.conventional ? mem.linear(r.address) : mem.flat(layout::kExtendedBase + r.address, length);
    };
    if (!touchesVideo(from) && !touchesVideo(to)) {
        std::memmove(host(to), host(from), length);
        return;
    }
    // The video window answers through the VGA, a byte at a time; a copy into it from
    // itself goes forward.
    for (uint32_t i = 0; i < length; ++i) {
        uint8_t v;
        uint32_t a = from.address + i;
        if (from.conventional && a >= kVideoBegin && a < kVideoEnd) v = m_.vga.read(uint16_t(a - kVideoBegin));
        else v = host(from)[i];
        uint32_t b = to.address + i;
        if (to.conventional && b >= kVideoBegin && b < kVideoEnd) m_.vga.write(uint16_t(b - kVideoBegin), v);
        else host(to)[i] = v;
    }
}

}  // namespace platform
