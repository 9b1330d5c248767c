// The expanded-memory (LIM EMS 4.0) driver as a program finds it: interrupt 0x67, whose
// vector's segment holds a device header with the name "EMMXXXX0" at offset 10, and a page
// frame of four 16 KB physical pages at layout::kEmsPageFrameSegment.
//
// Functions (AH): 40h status, 41h page frame segment (BX), 42h unallocated and total pages
// (BX, DX), 43h allocate BX pages (handle in DX), 44h map logical page BX of handle DX into
// physical page AL (BX = FFFFh unmaps), 45h release handle DX, 4Eh with AL = 03h size of the
// page-map save array (AL). Results come back in AH: 0 or the driver's error code.
//
// The page frame is ordinary memory: a mapped logical page's bytes live in the frame while it
// is mapped and are written back to the pool when another page replaces it or it is unmapped.
// Not modelled: the same logical page mapped into two physical pages at once (each copy is
// kept apart), the save and restore of mappings (46h-4Dh, 4E00h-4E02h), handle names and
// every other LIM 4.0 function (they answer 84h, "function not defined").
#pragma once

#include "platform/machine/types.h"
#include "platform/machine/zeroed_bytes.h"

#include <cstdint>
#include <vector>

namespace platform {

class Machine;

// The driver's result codes as it returns them in AH.
enum class EmsError : uint8_t {
    None = 0x00,
    SoftwareMalfunction = 0x80,
    InvalidHandle = 0x83,
    FunctionNotDefined = 0x84,
    OutOfHandles = 0x85,
    MorePagesThanTotal = 0x87,        // more pages requested than the machine has
    MorePagesThanFree = 0x88,         // more pages requested than are unallocated
    ZeroPagesRequested = 0x89,
    LogicalPageOutOfRange = 0x8A,
    PhysicalPageOutOfRange = 0x8B,
    InvalidSubfunction = 0x8F,
};

class EmsServices {
public:
    static constexpr uint32_t kPageBytes = 16384;
    static constexpr int kPhysicalPages = 4;
    static constexpr int kMaxHandles = 255;           // handles 1..254; 0 is the system's
    static constexpr uint8_t kPageMapSaveBytes = 16;  // size of the page-map save array
    static constexpr uint32_t kNameOffset = 10;       // of "EMMXXXX0" in the device header

    explicit EmsServices(Machine& m) : m_(m) {}
    // Writes the device header and points interrupt 0x67 at the driver. Without expanded
    // memory there is no driver and the vector is left alone.
    void install();
    bool installed() const { return installed_; }

    // Typed services.
    uint16_t totalPages() const { return uint16_t(pool_.size() / kPageBytes); }
    uint16_t unallocatedPages() const;
    EmsError allocate(uint16_t pages, uint16_t& handle);
    EmsError map(uint8_t physicalPage, uint16_t logicalPage, uint16_t handle);
    EmsError release(uint16_t handle);
    int handlesInUse() const;

private:
    static constexpr uint16_t kUnmapped = 0xFFFF;
    struct Handle {
        bool used = false;
        std::vector<uint16_t> pages;  // pool page numbers, by logical page
    };
    struct Mapping {
        uint16_t handle = 0;
        uint16_t logicalPage = kUnmapped;
        uint16_t poolPage = kUnmapped;
    };

    void services(Regs& r);
    uint8_t* frame(int physicalPage);
    void unmap(int physicalPage, bool writeBack);

    Machine& m_;
    bool installed_ = false;
    ZeroedBytes pool_;
    std::vector<bool> poolPageUsed_;
    Handle handles_[kMaxHandles];
    Mapping mappings_[kPhysicalPages];
};

}  // namespace platform
