// The real-mode address space: 1 MB of conventional and upper memory addressed by segment:offset,
// and extended memory above it addressed by 32-bit linear addresses.
//
// Not modelled: the A20 wrap (address line 20 is always enabled), shadow ROM, memory-mapped I/O
// other than the video window (which belongs to the VGA and is reached through it).
#pragma once

#include "platform/machine/types.h"
#include "platform/machine/zeroed_bytes.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace platform {

namespace layout {
// Fixed places in the first megabyte.
inline constexpr uint16_t kBiosDataSegment = 0x0040;
inline constexpr uint16_t kEmsDriverSegment = 0x0060;   // device header of the EMS driver
inline constexpr uint16_t kXmsDriverSegment = 0x0068;   // entry points of the XMS driver
inline constexpr uint16_t kEnvironmentSegment = 0x0080; // environment block, 2 KB
inline constexpr uint16_t kProgramCodeSegment = 0x00F0; // entry points of the program's handlers
inline constexpr uint16_t kDataSegment = 0x0100;        // the program's data segment (64 KB)
inline constexpr uint16_t kHeapSegment = 0x1100;        // heap: from here to the video window
inline constexpr uint16_t kVideoSegment = 0xA000;
inline constexpr uint16_t kEmsPageFrameSegment = 0xE000;
inline constexpr uint16_t kBiosCodeSegment = 0xF000;
inline constexpr uint16_t kDosCodeSegment = 0x0070;
inline constexpr uint32_t kConventionalEnd = 0xA0000;   // 640 KB
inline constexpr uint32_t kExtendedBase = 0x100000;
}  // namespace layout

class Memory {
public:
    static constexpr uint32_t kFirstMegabyte = 0x100000;

    Memory();

    // Host view of real-mode memory. The pointer stays valid for the machine's life; it must
    // not be used for the video window (A000:0000..AFFF:FFFF), which only the VGA answers.
    uint8_t* at(FarPtr p) { return bytes_.data() + p.linear(); }
    uint8_t* linear(uint32_t addr) { return bytes_.data() + addr; }
    const uint8_t* linear(uint32_t addr) const { return bytes_.data() + addr; }

    uint8_t read8(uint32_t addr) const { return bytes_.data()[addr & (kFirstMegabyte - 1)]; }
    uint16_t read16(uint32_t addr) const { return uint16_t(read8(addr) | (read8(addr + 1) << 8)); }
    uint32_t read32(uint32_t addr) const { return read16(addr) | (uint32_t(read16(addr + 2)) << 16); }
    void write8(uint32_t addr, uint8_t v) { bytes_.data()[addr & (kFirstMegabyte - 1)] = v; }
    void write16(uint32_t addr, uint16_t v) { write8(addr, uint8_t(v)); write8(addr + 1, uint8_t(v >> 8)); }
    void write32(uint32_t addr, uint32_t v) { write16(addr, uint16_t(v)); write16(addr + 2, uint16_t(v >> 16)); }

    // Extended memory (above 1 MB), as many kilobytes as the host gives it.
    void setExtendedSize(uint32_t kilobytes) { extended_.assign(size_t(kilobytes) * 1024); }
    uint32_t extendedSize() const { return uint32_t(extended_.size()); }

    // Flat (32-bit linear) addressing as flat real mode gives it: conventional memory below
    // 1 MB, extended memory above. Returns null when [addr, addr + length) is not all memory.
    uint8_t* flat(uint32_t addr, uint32_t length = 1) {
        uint64_t end = uint64_t(addr) + length;
        if (end <= layout::kConventionalEnd) return bytes_.data() + addr;
        if (addr >= layout::kExtendedBase && end - layout::kExtendedBase <= extended_.size())
            return extended_.data() + (addr - layout::kExtendedBase);
        if (addr >= layout::kEmsPageFrameSegment * 16u && end <= kFirstMegabyte) return bytes_.data() + addr;
        return nullptr;
    }

private:
    // Zero pages from the host until the program writes them: most of the megabyte never is.
    ZeroedBytes bytes_;
    ZeroedBytes extended_;
};

}  // namespace platform
