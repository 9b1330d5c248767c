#include "platform/memory.h"

namespace platform {

Memory::Memory() : bytes_(kFirstMegabyte + 0x10000, 0) {}

uint8_t* Memory::flat(uint32_t addr, uint32_t length) {
    uint64_t end = uint64_t(addr) + length;
    if (end <= layout::kConventionalEnd) return bytes_.data() + addr;
    if (addr >= layout::kExtendedBase && end - layout::kExtendedBase <= extended_.size())
        return extended_.data() + (addr - layout::kExtendedBase);
    if (addr >= layout::kEmsPageFrameSegment * 16u && end <= kFirstMegabyte) return bytes_.data() + addr;
    return nullptr;
}

}  // namespace platform
