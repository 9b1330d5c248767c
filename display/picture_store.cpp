#include "display/picture_store.h"

#include "display/picture_decoder.h"
#include "drivers/xms_driver.h"
#include "platform/machine/machine.h"

#include <cstring>

namespace display {

namespace {

constexpr uint16_t kBlockKilobytes = kPictureSize / 1024 + 1;  // 63
constexpr uint32_t kMoveRequestSize = 16;

struct PictureStore {
    bool xms = false;                                      // the XMS driver is there
    platform::FarPtr moveRequest;                          // the 16-byte block-move request
    uint16_t handles[kPictureSlots + 1] = {};              // index 0 is never used
    platform::FarPtr heapBlocks[kPictureSlots + 1] = {};   // slots held in conventional memory
};

PictureStore& store() { return platform::programUnit<PictureStore>(); }

bool validSlot(int slot) { return slot >= 1 && slot <= kPictureSlots; }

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
    return drivers::xmsMove(s.moveRequest);
}

// Parks a decoded heap block in an extended block; false when the driver cannot take it.
bool parkInExtendedMemory(int slot, platform::FarPtr block) {
    PictureStore& s = store();
    if (!s.xms) return false;
    const uint16_t handle = drivers::xmsAllocate(kBlockKilobytes);
    if (handle == 0) return false;
    if (!move(0, block.packed(), handle, 0)) {
        drivers::xmsFree(handle);
        return false;
    }
    s.handles[slot] = handle;
    return true;
}

}  // namespace

void pictureStoreStartUp() {
    PictureStore& s = store();
    s.xms = drivers::xmsDetect();
    if (!s.xms) return;
    // Held for the program's life, like the rest of the store's data.
    if (s.moveRequest.isNull()) s.moveRequest = platform::pc().heap.allocate(kMoveRequestSize);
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
        drivers::xmsFree(s.handles[slot]);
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
