#include "display/picture_store.h"

#include "display/picture_decoder.h"
#include "platform/machine.h"

#include <cstring>

namespace display {

namespace {

constexpr uint16_t kBlockKilobytes = kPictureSize / 1024 + 1;  // 63
constexpr uint8_t kXmsInstalled = 0x80;
constexpr uint8_t kAllocate = 0x09, kFree = 0x0A, kMove = 0x0B;
constexpr uint32_t kMoveRequestSize = 16;

struct PictureStore {
    platform::FarPtr driverEntry;                          // null: no XMS driver
    platform::FarPtr moveRequest;                          // the 16-byte block-move request
    uint16_t handles[kPictureSlots + 1] = {};              // index 0 is never used
    platform::FarPtr heapBlocks[kPictureSlots + 1] = {};   // slots held in conventional memory
};

PictureStore& store() { return platform::programUnit<PictureStore>(); }

bool validSlot(int slot) { return slot >= 1 && slot <= kPictureSlots; }

bool callDriver(platform::Regs& r) {
    platform::pc().cpu.farCall(store().driverEntry, r);
    return r.ax() == 1;
}

// Moves 64000 bytes with function 0Bh; a handle of 0 means the offset is a real-mode address.
bool move(uint16_t sourceHandle, uint32_t sourceOffset, uint16_t destinationHandle, uint32_t destinationOffset) {
    PictureStore& s = store();
    if (s.moveRequest.isNull()) return false;
    auto& mem = platform::pc().memory;
    uint32_t at = s.moveRequest.linear();
    mem.write32(at, kPictureSize);
    mem.write16(at + 4, sourceHandle);
    mem.write32(at + 6, sourceOffset);
    mem.write16(at + 10, destinationHandle);
    mem.write32(at + 12, destinationOffset);
    platform::Regs r;
    r.setAh(kMove);
    r.ds = s.moveRequest.segment;
    r.setSi(s.moveRequest.offset);
    return callDriver(r);
}

// Parks a decoded heap block in an extended block; false when the driver cannot take it.
bool parkInExtendedMemory(int slot, platform::FarPtr block) {
    PictureStore& s = store();
    if (s.driverEntry.isNull()) return false;
    platform::Regs r;
    r.setAh(kAllocate);
    r.setDx(kBlockKilobytes);
    if (!callDriver(r)) return false;
    uint16_t handle = r.dx();
    if (!move(0, block.packed(), handle, 0)) {
        platform::Regs f;
        f.setAh(kFree);
        f.setDx(handle);
        callDriver(f);
        return false;
    }
    s.handles[slot] = handle;
    return true;
}

}  // namespace

void pictureStoreStartUp() {
    PictureStore& s = store();
    auto& m = platform::pc();
    platform::Regs r;
    r.setAx(0x4300);
    m.cpu.interrupt(0x2F, r);
    if (r.al() != kXmsInstalled) return;
    r = platform::Regs{};
    r.setAx(0x4310);
    m.cpu.interrupt(0x2F, r);
    s.driverEntry = {r.bx(), r.es};
    // Held for the program's life, like the rest of the store's data.
    if (s.moveRequest.isNull()) s.moveRequest = m.heap.allocate(kMoveRequestSize);
}

void storePicture(std::string_view fileName, int slot) {
    if (!validSlot(slot)) return;
    releasePicture(slot);
    auto& heap = platform::pc().heap;
    platform::FarPtr block = heap.allocate(kPictureSize);
    decodePicture(fileName, block, 0);
    if (block.isNull()) return;
    if (parkInExtendedMemory(slot, block)) heap.free(block, kPictureSize);
    else store().heapBlocks[slot] = block;
}

void fetchPicture(int slot, platform::FarPtr destination) {
    if (destination.isNull()) return;
    PictureStore& s = store();
    auto& heap = platform::pc().heap;
    uint8_t* out = heap.host(destination);
    if (validSlot(slot) && s.handles[slot] != 0 && move(s.handles[slot], 0, 0, destination.packed())) return;
    if (validSlot(slot) && !s.heapBlocks[slot].isNull()) {
        std::memcpy(out, heap.host(s.heapBlocks[slot]), kPictureSize);
        return;
    }
    std::memset(out, 0, kPictureSize);
}

void releasePicture(int slot) {
    if (!validSlot(slot)) return;
    PictureStore& s = store();
    if (s.handles[slot] != 0) {
        platform::Regs r;
        r.setAh(kFree);
        r.setDx(s.handles[slot]);
        callDriver(r);
        s.handles[slot] = 0;
    }
    if (!s.heapBlocks[slot].isNull()) {
        platform::pc().heap.free(s.heapBlocks[slot], kPictureSize);
        s.heapBlocks[slot] = {};
    }
}

PictureHolder pictureHolder(int slot) {
    if (!validSlot(slot)) return PictureHolder::Empty;
    if (store().handles[slot] != 0) return PictureHolder::ExtendedMemory;
    if (!store().heapBlocks[slot].isNull()) return PictureHolder::ConventionalMemory;
    return PictureHolder::Empty;
}

uint16_t pictureHandle(int slot) { return validSlot(slot) ? store().handles[slot] : 0; }

}  // namespace display
