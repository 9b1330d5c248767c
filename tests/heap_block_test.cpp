// A scene whose buffers do not fit in the heap ends the program with the runtime's heap
// overflow code instead of drawing through a null block.
#include "scenes/heap_block.h"
#include "scenes/scenes.h"
#include "test_machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using testing_support::TestMachine;

TEST(HeapArray, AFailedAllocationEndsTheProgram) {
    const struct {
        const char* name;
        void (*run)();
    } kScenes[] = {
        {"Lissajous squares", scenes::lissajousSquares},
        {"Lissajous dots", scenes::lissajousDots},
        {"sine fire", scenes::sineFire},
        {"blurred swirls", scenes::blurredSwirlsAndSquares},
        {"tumbling dot cube", scenes::tumblingDotCube},
    };
    for (const auto& scene : kScenes) {
        TestMachine t;
        auto& heap = t.machine.heap;
        while (heap.largestFree() >= 64000) heap.allocate(64000);
        // The interrupt table past the timer's vector, which the scene's own timer start sets.
        const uint8_t* vectors = t.machine.memory.linear(0x24);
        const std::vector<uint8_t> vectorsBefore(vectors, vectors + 0x400 - 0x24);
        EXPECT_EQ(t.run(scene.run), scenes::kHeapOverflowExitCode) << scene.name;
        EXPECT_EQ(t.machine.vga.read(0), 0) << scene.name;  // nothing drawn
        // Nothing written through a null block either.
        EXPECT_TRUE(std::equal(vectorsBefore.begin(), vectorsBefore.end(), vectors)) << scene.name;
    }
}
