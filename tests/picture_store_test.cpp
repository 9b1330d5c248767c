// The picture store: slots in extended memory through the XMS driver, or in the heap without one.
#include "display/picture_decoder.h"
#include "display/picture_store.h"
#include "display/shared_palette.h"
#include "test_machine.h"
#include "tools/make_pictures/picture_art.h"

#include <gtest/gtest.h>

#include <cstring>

using display::PictureHolder;
using testing_support::TestMachine;

namespace {

platform::MachineConfig withExtended(uint32_t kilobytes) {
    auto c = TestMachine::defaults();
    c.extendedKilobytes = kilobytes;
    return c;
}

std::vector<uint8_t> fetch(TestMachine& t, int slot) {
    platform::FarPtr block = t.machine.heap.allocate(display::kPictureSize);
    std::memset(t.machine.heap.host(block), 0x5A, display::kPictureSize);
    display::fetchPicture(slot, block);
    const uint8_t* p = t.machine.heap.host(block);
    std::vector<uint8_t> out(p, p + display::kPictureSize);
    t.machine.heap.free(block, display::kPictureSize);
    return out;
}

const char* kFiles[4] = {nullptr, "intro01.d01", "intro02.d02", "intro03.d03"};

}  // namespace

TEST(PictureStore, RoundTripOfOneSlotLeavesTheOthersAlone) {
    TestMachine t;
    display::pictureStoreStartUp();
    uint32_t heapBefore = t.machine.heap.totalFree();
    display::storePicture(kFiles[1], 1);
    display::storePicture(kFiles[3], 3);
    EXPECT_EQ(t.machine.xms.handlesInUse(), 2);
    std::vector<uint8_t> one = fetch(t, 1), three = fetch(t, 3);

    display::storePicture(kFiles[2], 2);
    EXPECT_EQ(display::pictureHolder(2), PictureHolder::ExtendedMemory);
    // The palette is the decoder's, not stored.
    auto drawn = picture_art::landscapePicture();
    for (int i = 0; i < 768; ++i) ASSERT_EQ(display::sharedPalette()[i], drawn.palette[i] >> 2);
    EXPECT_EQ(fetch(t, 2), drawn.pixels);
    EXPECT_EQ(fetch(t, 2), drawn.pixels);  // fetching does not use it up
    display::releasePicture(2);
    display::releasePicture(2);  // harmless a second time
    EXPECT_EQ(display::pictureHolder(2), PictureHolder::Empty);
    EXPECT_EQ(fetch(t, 1), one);
    EXPECT_EQ(fetch(t, 3), three);
    EXPECT_EQ(fetch(t, 2), std::vector<uint8_t>(display::kPictureSize, 0));  // empty: black

    display::releasePicture(1);
    display::releasePicture(3);
    EXPECT_EQ(t.machine.xms.handlesInUse(), 0);
    EXPECT_EQ(t.machine.heap.totalFree(), heapBefore);
}

TEST(PictureStore, StoringASlotAgainGivesItsBlockBack) {
    TestMachine t;
    display::pictureStoreStartUp();
    display::storePicture(kFiles[1], 1);
    display::storePicture(kFiles[3], 1);
    EXPECT_EQ(t.machine.xms.handlesInUse(), 1);
    EXPECT_EQ(fetch(t, 1), picture_art::spacePicture().pixels);
    display::releasePicture(1);
    for (int slot : {0, 4, -1}) {  // not slots: nothing happens
        display::storePicture(kFiles[1], slot);
        display::releasePicture(slot);
    }
    EXPECT_EQ(t.machine.xms.handlesInUse(), 0);
}

TEST(PictureStore, WithoutRoomInExtendedMemoryTheHeapHoldsTheSlot) {
    for (uint32_t kilobytes : {0u, 62u}) {
        TestMachine t(TestMachine::quiet(), withExtended(kilobytes));
        display::pictureStoreStartUp();
        uint32_t heapBefore = t.machine.heap.totalFree();
        display::storePicture(kFiles[2], 2);
        EXPECT_EQ(display::pictureHolder(2), PictureHolder::ConventionalMemory) << kilobytes;
        EXPECT_EQ(fetch(t, 2), picture_art::landscapePicture().pixels) << kilobytes;
        display::releasePicture(2);
        EXPECT_EQ(t.machine.heap.totalFree(), heapBefore) << kilobytes;
    }
}

TEST(PictureStore, MoveRequestAsTheDriverSeesIt) {
    TestMachine t;
    display::pictureStoreStartUp();
    display::storePicture(kFiles[1], 1);
    uint16_t handle = display::pictureHandle(1);
    ASSERT_NE(handle, 0);
    // The block holds the picture at offset 0: read it back through the driver directly.
    platform::FarPtr block = t.machine.heap.allocate(display::kPictureSize);
    platform::XmsMove m{display::kPictureSize, handle, 0, 0, block.packed()};
    EXPECT_EQ(t.machine.xms.move(m), platform::XmsError::None);
    const uint8_t* p = t.machine.heap.host(block);
    EXPECT_EQ(std::vector<uint8_t>(p, p + display::kPictureSize), picture_art::titlePicture().pixels);
}
