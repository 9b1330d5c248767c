#include "drivers/ems_driver.h"

#include "platform/machine/machine.h"

#include <cstring>

namespace drivers {

using platform::FarPtr;
using platform::pc;
using platform::Regs;

namespace {

constexpr uint8_t kEmsInterrupt = 0x67;
constexpr char kDeviceName[8] = {'E', 'M', 'M', 'X', 'X', 'X', 'X', '0'};
constexpr uint32_t kRecordLimit = 65530;

// Field offsets of the heap records.
namespace block_field {
constexpr uint32_t kHandle = 0, kFirstArea = 2, kNext = 6, kPrevious = 10;
}
namespace area_field {
constexpr uint32_t kOffset = 0, kSize = 2, kNext = 4, kPrevious = 8, kInUse = 12, kOwner = 14;
}

struct EmsState {
    bool present = false;
    uint16_t pageFrame = 0;
    FarPtr saveArea;
    FarPtr firstBlock;
};

EmsState& state() { return platform::programUnit<EmsState>(); }

uint16_t get16(FarPtr record, uint32_t field) { return pc().memory.read16(record.linear() + field); }
FarPtr getPtr(FarPtr record, uint32_t field) { return FarPtr::fromPacked(pc().memory.read32(record.linear() + field)); }
void set16(FarPtr record, uint32_t field, uint16_t v) { pc().memory.write16(record.linear() + field, v); }
void setPtr(FarPtr record, uint32_t field, FarPtr p) { pc().memory.write32(record.linear() + field, p.packed()); }

// A heap block with its size in the word in front of it.
FarPtr allocateRecord(uint32_t bytes) {
    platform::Heap& heap = pc().heap;
    if (bytes + 2 >= kRecordLimit || heap.largestFree() < bytes + 2) return {};
    FarPtr p = heap.allocate(bytes + 2);
    if (p.isNull()) return {};
    pc().memory.write16(p.linear(), uint16_t(bytes));
    std::memset(pc().memory.at(p) + 2, 0, bytes);
    return {uint16_t(p.offset + 2), p.segment};
}

void freeRecord(FarPtr record) {
    if (record.isNull()) return;
    FarPtr base{uint16_t(record.offset - 2), record.segment};
    pc().heap.free(base, uint32_t(pc().memory.read16(base.linear())) + 2);
}

uint8_t callEms(Regs& r) {
    pc().cpu.interrupt(kEmsInterrupt, r);
    return r.ah();
}

FarPtr newArea(FarPtr block, uint16_t offset, uint16_t size, bool inUse) {
    FarPtr area = allocateRecord(kEmsAreaRecordBytes);
    if (area.isNull()) return {};
    set16(area, area_field::kOffset, offset);
    set16(area, area_field::kSize, size);
    set16(area, area_field::kInUse, inUse ? 1 : 0);
    setPtr(area, area_field::kOwner, block);
    return area;
}

void linkAfter(FarPtr previous, FarPtr area) {
    FarPtr next = getPtr(previous, area_field::kNext);
    setPtr(area, area_field::kPrevious, previous);
    setPtr(area, area_field::kNext, next);
    setPtr(previous, area_field::kNext, area);
    if (!next.isNull()) setPtr(next, area_field::kPrevious, area);
}

int newBlock(uint16_t bytes, EmsArea& result) {
    EmsState& s = state();
    FarPtr block = allocateRecord(kEmsBlockRecordBytes);
    if (block.isNull()) return 1;
    Regs r;
    r.setAh(0x43);
    r.setBx(kEmsPagesPerBlock);
    if (callEms(r) != 0) {
        freeRecord(block);
        return 1;
    }
    set16(block, block_field::kHandle, r.dx());
    FarPtr area = newArea(block, 0, bytes, true);
    if (area.isNull()) {
        Regs release;
        release.setAh(0x45);
        release.setDx(r.dx());
        callEms(release);
        freeRecord(block);
        return 1;
    }
    setPtr(block, block_field::kFirstArea, area);
    if (s.firstBlock.isNull()) {
        s.firstBlock = block;
    } else {
        FarPtr last = s.firstBlock;
        while (!getPtr(last, block_field::kNext).isNull()) last = getPtr(last, block_field::kNext);
        setPtr(last, block_field::kNext, block);
        setPtr(block, block_field::kPrevious, last);
    }
    result.record = area;
    return 0;
}

// First fit inside one block: 0 and the area, or 1 when the block has no room.
int allocateInBlock(FarPtr block, uint16_t bytes, EmsArea& result) {
    for (FarPtr a = getPtr(block, block_field::kFirstArea); !a.isNull(); a = getPtr(a, area_field::kNext)) {
        uint16_t offset = get16(a, area_field::kOffset), size = get16(a, area_field::kSize);
        bool free = get16(a, area_field::kInUse) == 0;
        if (free && size >= bytes) {
            if (size > bytes) {
                FarPtr rest = newArea(block, uint16_t(offset + bytes), uint16_t(size - bytes), false);
                if (rest.isNull()) return 1;
                linkAfter(a, rest);
                set16(a, area_field::kSize, bytes);
            }
            set16(a, area_field::kInUse, 1);
            result.record = a;
            return 0;
        }
        if (getPtr(a, area_field::kNext).isNull()) {
            uint32_t end = uint32_t(offset) + size;
            if (kEmsBlockBytes - end < bytes) return 1;
            FarPtr tail = newArea(block, uint16_t(end), bytes, true);
            if (tail.isNull()) return 1;
            linkAfter(a, tail);
            result.record = tail;
            return 0;
        }
    }
    return 1;
}

void releaseBlock(FarPtr block) {
    EmsState& s = state();
    Regs r;
    r.setAh(0x45);
    r.setDx(get16(block, block_field::kHandle));
    callEms(r);
    FarPtr previous = getPtr(block, block_field::kPrevious), next = getPtr(block, block_field::kNext);
    if (previous.isNull()) s.firstBlock = next;
    else setPtr(previous, block_field::kNext, next);
    if (!next.isNull()) setPtr(next, block_field::kPrevious, previous);
    for (FarPtr a = getPtr(block, block_field::kFirstArea); !a.isNull();) {
        FarPtr following = getPtr(a, area_field::kNext);
        freeRecord(a);
        a = following;
    }
    freeRecord(block);
}

void mergeFreeRuns(FarPtr block) {
    FarPtr a = getPtr(block, block_field::kFirstArea);
    while (!a.isNull()) {
        FarPtr next = getPtr(a, area_field::kNext);
        if (!next.isNull() && get16(a, area_field::kInUse) == 0 && get16(next, area_field::kInUse) == 0) {
            set16(a, area_field::kSize, uint16_t(get16(a, area_field::kSize) + get16(next, area_field::kSize)));
            FarPtr after = getPtr(next, area_field::kNext);
            setPtr(a, area_field::kNext, after);
            if (!after.isNull()) setPtr(after, area_field::kPrevious, a);
            freeRecord(next);
            continue;
        }
        a = next;
    }
}

FarPtr blockAt(int index) {
    FarPtr b = state().firstBlock;
    for (int i = 0; i < index && !b.isNull(); ++i) b = getPtr(b, block_field::kNext);
    return b;
}

}  // namespace

int emsDetect(bool& present) {
    EmsState& s = state();
    present = false;
    s.present = false;
    Regs r;
    r.setAx(0x3567);
    pc().cpu.interrupt(0x21, r);
    if (std::memcmp(pc().memory.linear(uint32_t(r.es) * 16 + 10), kDeviceName, sizeof kDeviceName) != 0) return 0;
    Regs status;
    status.setAh(0x40);
    if (callEms(status) != 0) return 1;
    Regs frame;
    frame.setAh(0x41);
    if (callEms(frame) != 0) return 1;
    Regs saveSize;
    saveSize.setAx(0x4E03);
    if (callEms(saveSize) != 0) return 1;
    FarPtr save = allocateRecord(saveSize.al());
    if (save.isNull()) return 1;
    s.pageFrame = frame.bx();
    s.saveArea = save;
    s.present = present = true;
    return 0;
}

bool emsPresent() { return state().present; }
uint16_t emsPageFrameSegment() { return state().pageFrame; }

int emsFreePageCount(uint16_t& unallocated, uint16_t& total) {
    Regs r;
    r.setAh(0x42);
    if (callEms(r) != 0) return 1;
    unallocated = r.bx();
    total = r.dx();
    return 0;
}

int emsAllocateArea(uint16_t bytes, EmsArea& area) {
    area = {};
    if (bytes == 0) return 1;
    for (FarPtr b = state().firstBlock; !b.isNull(); b = getPtr(b, block_field::kNext)) {
        if (allocateInBlock(b, bytes, area) == 0) return 0;
    }
    return newBlock(bytes, area);
}

int emsMapPages(uint16_t handle, uint8_t firstPage, uint8_t lastPage) {
    for (uint8_t p = firstPage; p <= lastPage && p < kEmsPagesPerBlock; ++p) {
        Regs r;
        r.setAh(0x44);
        r.setAl(p);
        r.setBx(p);
        r.setDx(handle);
        if (callEms(r) != 0) return 1;
    }
    return 0;
}

int emsMapArea(EmsArea area, FarPtr& address) {
    if (area.isNull()) return 1;
    EmsAreaInfo info = emsAreaInfo(area);
    uint32_t last = (uint32_t(info.offset) + info.size) / kEmsPageBytes;
    if (last > 3) last = 3;
    if (emsMapPages(info.handle, uint8_t(info.offset / kEmsPageBytes), uint8_t(last)) != 0) return 1;
    address = {info.offset, state().pageFrame};
    return 0;
}

int emsFreeArea(EmsArea area) {
    if (area.isNull()) return 1;
    FarPtr a = area.record;
    FarPtr block = getPtr(a, area_field::kOwner);
    FarPtr previous = getPtr(a, area_field::kPrevious), next = getPtr(a, area_field::kNext);
    bool alone = previous.isNull() && next.isNull();
    if (!next.isNull()) {
        set16(a, area_field::kInUse, 0);
        mergeFreeRuns(block);
    } else if (!alone) {
        setPtr(previous, area_field::kNext, FarPtr{});
        freeRecord(a);
    }
    FarPtr first = getPtr(block, block_field::kFirstArea);
    if (alone || (getPtr(first, area_field::kNext).isNull() && get16(first, area_field::kInUse) == 0)) releaseBlock(block);
    return 0;
}

void emsFreeAll() {
    EmsState& s = state();
    while (!s.firstBlock.isNull()) {
        FarPtr a = getPtr(s.firstBlock, block_field::kFirstArea);
        while (!a.isNull() && get16(a, area_field::kInUse) == 0) a = getPtr(a, area_field::kNext);
        if (a.isNull()) releaseBlock(s.firstBlock);  // nothing in use: give the block back whole
        else emsFreeArea({a});
    }
    freeRecord(s.saveArea);
    s.saveArea = {};
}

EmsAreaInfo emsAreaInfo(EmsArea area) {
    if (area.isNull()) return {};
    FarPtr block = getPtr(area.record, area_field::kOwner);
    return {get16(area.record, area_field::kOffset), get16(area.record, area_field::kSize),
            get16(area.record, area_field::kInUse) != 0, get16(block, block_field::kHandle)};
}

int emsBlockCount() {
    int n = 0;
    for (FarPtr b = state().firstBlock; !b.isNull(); b = getPtr(b, block_field::kNext)) ++n;
    return n;
}

int emsAreaCount(int block) {
    FarPtr b = blockAt(block);
    if (b.isNull()) return 0;
    int n = 0;
    for (FarPtr a = getPtr(b, block_field::kFirstArea); !a.isNull(); a = getPtr(a, area_field::kNext)) ++n;
    return n;
}

EmsAreaInfo emsAreaAt(int block, int index) {
    FarPtr b = blockAt(block);
    if (b.isNull()) return {};
    FarPtr a = getPtr(b, block_field::kFirstArea);
    for (int i = 0; i < index && !a.isNull(); ++i) a = getPtr(a, area_field::kNext);
    return emsAreaInfo({a});
}

}  // namespace drivers
