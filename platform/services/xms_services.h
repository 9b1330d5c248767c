// The extended-memory (XMS 3.0) driver as a program finds it: the multiplex interrupt 0x2F
// (AX = 4300h: installed check, AL = 80h; AX = 4310h: entry point in ES:BX) and the far entry
// point with the function number in AH. A function returns AX = 1 on success, AX = 0 with
// the error code in BL on failure.
//
// Functions: 05h local enable of address line 20, 06h local disable, 08h largest and total
// free block, 09h allocate, 0Ah free, 0Bh move, 0Ch lock, 0Dh unlock. The pool is the
// machine's extended memory (MachineConfig::extendedKilobytes); a block's linear address
// (from lock) is where Memory::flat finds its bytes.
//
// Not modelled: the high memory area (01h/02h), global A20 control (03h/04h, 07h), the
// version call (00h), handle information and reallocation (0Eh, 0Fh), upper memory blocks
// (10h-12h) and the 32-bit super-extended calls. Address line 20 is always on; the local
// enable only counts. Unknown functions answer "not implemented" (80h).
#pragma once

#include "platform/machine/types.h"

#include <cstdint>
#include <vector>

namespace platform {

class Machine;

// The driver's error codes as it returns them in BL.
enum class XmsError : uint8_t {
    None = 0x00,
    NotImplemented = 0x80,
    A20Error = 0x82,
    OutOfMemory = 0xA0,        // all extended memory is allocated
    OutOfHandles = 0xA1,       // all handles are in use
    InvalidHandle = 0xA2,
    InvalidSourceHandle = 0xA3,
    InvalidSourceOffset = 0xA4,
    InvalidDestinationHandle = 0xA5,
    InvalidDestinationOffset = 0xA6,
    InvalidLength = 0xA7,
    BlockNotLocked = 0xAA,
    BlockLocked = 0xAB,
    LockCountOverflow = 0xAC,
};

// The block-move request that DS:SI points at for function 0Bh (16 bytes, little-endian).
// A handle of 0 means conventional memory; the offset is then a real-mode address with the
// offset in its low and the segment in its high 16 bits.
struct XmsMove {
    uint32_t length = 0;
    uint16_t sourceHandle = 0;
    uint32_t sourceOffset = 0;
    uint16_t destinationHandle = 0;
    uint32_t destinationOffset = 0;
};

class XmsServices {
public:
    static constexpr int kMaxHandles = 32;
    static constexpr uint8_t kMaxLockCount = 255;

    explicit XmsServices(Machine& m) : m_(m) {}
    // Hooks interrupt 0x2F (other multiplex functions go on to the previous handler). Without
    // extended memory there is no driver and the interrupt is left alone.
    void install();
    bool installed() const { return !entry_.isNull(); }
    FarPtr entry() const { return entry_; }

    // Typed services.
    uint32_t largestFreeKilobytes() const;
    uint32_t totalFreeKilobytes() const;
    XmsError allocate(uint32_t kilobytes, uint16_t& handle);
    XmsError free(uint16_t handle);
    XmsError move(const XmsMove& request);
    XmsError lock(uint16_t handle, uint32_t& linearAddress);
    XmsError unlock(uint16_t handle);
    int handlesInUse() const;

private:
    struct Block {
        bool used = false;
        uint32_t firstKilobyte = 0;
        uint32_t kilobytes = 0;
        uint8_t locks = 0;
    };
    struct Range {                 // where one side of a move lies
        bool conventional = false;
        uint32_t address = 0;      // linear: real-mode, or within the pool
    };

    void multiplex(Regs& r);
    void entryPoint(Regs& r);
    Block* block(uint16_t handle);
    const Block* block(uint16_t handle) const;
    // Free runs of the pool between used blocks, in kilobytes.
    std::vector<std::pair<uint32_t, uint32_t>> freeRuns() const;
    XmsError resolve(uint16_t handle, uint32_t offset, uint32_t length, bool source, Range& out) const;
    void copy(const Range& from, const Range& to, uint32_t length);

    Machine& m_;
    FarPtr entry_;
    FarPtr previousMultiplex_;
    Block blocks_[kMaxHandles];
    uint32_t localA20Count_ = 0;
};

}  // namespace platform
