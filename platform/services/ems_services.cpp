#include "platform/services/ems_services.h"

#include "platform/machine/machine.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {
constexpr char kDeviceName[8] = {'E', 'M', 'M', 'X', 'X', 'X', 'X', '0'};
constexpr uint8_t kEmsInterrupt = 0x67;
}  // namespace

void EmsServices::install() {
    uint32_t kilobytes = m_.config.expandedKilobytes;
    if (kilobytes < kPageBytes / 1024) return;
    pool_.assign(size_t(kilobytes / (kPageBytes / 1024)) * kPageBytes);
    poolPageUsed_.assign(totalPages(), false);
    // Character device header: next-driver link, attributes, strategy and interrupt offsets,
    // then the name.
    uint32_t header = uint32_t(layout::kEmsDriverSegment) * 16;
    m_.memory.write32(header, 0xFFFFFFFF);
    m_.memory.write16(header + 4, 0xC000);
    std::memcpy(m_.memory.linear(header + kNameOffset), kDeviceName, sizeof kDeviceName);
    m_.cpu.setVector(kEmsInterrupt, m_.cpu.defineEntry(layout::kEmsDriverSegment, [this](Regs& r) { services(r); }));
    installed_ = true;
}

uint16_t EmsServices::unallocatedPages() const {
    return uint16_t(std::count(poolPageUsed_.begin(), poolPageUsed_.end(), false));
}

int EmsServices::handlesInUse() const {
    return int(std::count_if(std::begin(handles_), std::end(handles_), [](const Handle& h) { return h.used; }));
}

EmsError EmsServices::allocate(uint16_t pages, uint16_t& handle) {
    if (pages == 0) return EmsError::ZeroPagesRequested;
    if (pages > totalPages()) return EmsError::MorePagesThanTotal;
    if (pages > unallocatedPages()) return EmsError::MorePagesThanFree;
    auto slot = std::find_if(std::begin(handles_) + 1, std::end(handles_), [](const Handle& h) { return !h.used; });
    if (slot == std::end(handles_)) return EmsError::OutOfHandles;
    slot->used = true;
    slot->pages.clear();
    for (uint16_t p = 0; p < totalPages() && slot->pages.size() < pages; ++p) {
        if (poolPageUsed_[p]) continue;
        poolPageUsed_[p] = true;
        std::memset(pool_.data() + size_t(p) * kPageBytes, 0, kPageBytes);
        slot->pages.push_back(p);
    }
    handle = uint16_t(slot - std::begin(handles_));
    return EmsError::None;
}

uint8_t* EmsServices::frame(int physicalPage) {
    return m_.memory.linear(uint32_t(layout::kEmsPageFrameSegment) * 16 + uint32_t(physicalPage) * kPageBytes);
}

void EmsServices::unmap(int physicalPage, bool writeBack) {
    Mapping& mapping = mappings_[physicalPage];
    if (mapping.poolPage == kUnmapped) return;
    if (writeBack) std::memcpy(pool_.data() + size_t(mapping.poolPage) * kPageBytes, frame(physicalPage), kPageBytes);
    mapping = Mapping{};
}

EmsError EmsServices::map(uint8_t physicalPage, uint16_t logicalPage, uint16_t handle) {
    if (handle == 0 || handle >= kMaxHandles || !handles_[handle].used) return EmsError::InvalidHandle;
    if (physicalPage >= kPhysicalPages) return EmsError::PhysicalPageOutOfRange;
    const Handle& h = handles_[handle];
    if (logicalPage == kUnmapped) {
        unmap(physicalPage, true);
        return EmsError::None;
    }
    if (logicalPage >= h.pages.size()) return EmsError::LogicalPageOutOfRange;
    Mapping& mapping = mappings_[physicalPage];
    if (mapping.handle == handle && mapping.logicalPage == logicalPage) return EmsError::None;
    unmap(physicalPage, true);
    uint16_t poolPage = h.pages[logicalPage];
    std::memcpy(frame(physicalPage), pool_.data() + size_t(poolPage) * kPageBytes, kPageBytes);
    mapping = {handle, logicalPage, poolPage};
    return EmsError::None;
}

EmsError EmsServices::release(uint16_t handle) {
    if (handle == 0 || handle >= kMaxHandles || !handles_[handle].used) return EmsError::InvalidHandle;
    for (int p = 0; p < kPhysicalPages; ++p) {
        if (mappings_[p].handle == handle) unmap(p, false);
    }
    for (uint16_t page : handles_[handle].pages) poolPageUsed_[page] = false;
    handles_[handle] = Handle{};
    return EmsError::None;
}

void EmsServices::services(Regs& r) {
    EmsError result = EmsError::None;
    switch (r.ah()) {
    case 0x40:  // status
        break;
    case 0x41:  // page frame segment
        r.setBx(layout::kEmsPageFrameSegment);
        break;
    case 0x42:  // page counts
        r.setBx(unallocatedPages());
        r.setDx(totalPages());
        break;
    case 0x43: {  // allocate pages
        uint16_t handle = 0;
        result = allocate(r.bx(), handle);
        if (result == EmsError::None) r.setDx(handle);
        break;
    }
    case 0x44:  // map a page
        result = map(r.al(), r.bx(), r.dx());
        break;
    case 0x45:  // release a handle
        result = release(r.dx());
        break;
    case 0x4E:  // page map functions: only the size of the save array
        if (r.al() == 0x03) r.setAl(kPageMapSaveBytes);
        else result = EmsError::InvalidSubfunction;
        break;
    default:
        result = EmsError::FunctionNotDefined;
        break;
    }
    r.setAh(uint8_t(result));
}

}  // namespace platform
