// The player's side of expanded memory: detection of the EMS driver (interrupt 0x67), its
// free page count, and a small first-fit allocator that packs sample data into 64 KB EMS
// blocks of four logical pages, each page of a block mapped into the page-frame page of the
// same number.
//
// Block and area records live on the heap (each with a 16-bit size word in front of it), so
// that a load's records are part of its heap use. Every operation returns 0 for success and
// 1 for failure.
#pragma once

#include "platform/machine/types.h"

#include <cstdint>

namespace drivers {

inline constexpr uint32_t kEmsBlockBytes = 65536;   // one block: 4 logical pages
inline constexpr uint32_t kEmsPageBytes = 16384;
inline constexpr uint16_t kEmsPagesPerBlock = 4;
inline constexpr uint32_t kEmsBlockRecordBytes = 14;
inline constexpr uint32_t kEmsAreaRecordBytes = 18;

// An area as the allocator hands it out: its record on the heap.
struct EmsArea {
    platform::FarPtr record;
    bool isNull() const { return record.isNull(); }
};

struct EmsAreaInfo {
    uint16_t offset = 0;   // inside the block's 64 KB
    uint16_t size = 0;
    bool inUse = false;
    uint16_t handle = 0;   // of the owning block
};

// Present flag: false when no "EMMXXXX0" device is found (result 0, nothing taken); true
// after the status, page-frame and save-array calls succeed and the page-map save area is
// allocated. Result 1 when a call fails or the heap cannot hold the save area.
int emsDetect(bool& present);
bool emsPresent();
uint16_t emsPageFrameSegment();

int emsFreePageCount(uint16_t& unallocated, uint16_t& total);

int emsAllocateArea(uint16_t bytes, EmsArea& area);
// Maps the pages the area touches and gives its address page frame:offset.
int emsMapArea(EmsArea area, platform::FarPtr& address);
// Maps logical pages first..last of a block's handle into the page-frame pages of the same
// numbers (the mixer's way back to a sample's data).
int emsMapPages(uint16_t handle, uint8_t firstPage, uint8_t lastPage);
int emsFreeArea(EmsArea area);
// Every area and block, then the save area. Harmless when there is nothing to free.
void emsFreeAll();

EmsAreaInfo emsAreaInfo(EmsArea area);
// Allocation order of the blocks, and areas of a block in offset order, for inspection.
int emsBlockCount();
int emsAreaCount(int block);
EmsAreaInfo emsAreaAt(int block, int index);

}  // namespace drivers
