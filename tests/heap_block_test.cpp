// A scene whose buffers do not fit in the heap ends the program with the runtime's heap
// overflow code instead of drawing through a null block.
#include "scenes/heap_block.h"
#include "scenes/scenes.h"
#include "test_machine.h"

#include <gtest/gtest.h>

using testing_support::TestMachine;

TEST(HeapArray, AFailedAllocationEndsTheProgram) {
    TestMachine t;
    auto& heap = t.machine.heap;
    while (heap.largestFree() >= 64000) heap.allocate(64000);
    uint32_t freeBefore = heap.totalFree();
    EXPECT_EQ(t.run(scenes::sineFire), scenes::kHeapOverflowExitCode);
    EXPECT_EQ(heap.totalFree(), freeBefore);
    EXPECT_EQ(t.machine.vga.read(0), 0);  // nothing drawn
}
