// The ways a scene ends the program early: a waiting key ends it at once (the key is left
// for the system), and buffers that do not fit end it with the heap overflow code.
#include "display/display_access.h"
#include "platform/machine/key_codes.h"
#include "scenes/heap_block.h"
#include "scenes/scenes.h"
#include "test_machine.h"

#include <gtest/gtest.h>

using testing_support::TestMachine;

namespace {

struct Scene {
    const char* name;
    void (*run)();
};

const Scene kScenes[] = {
    {"shaded cube", scenes::shadedCube},
    {"Julia fractal", scenes::juliaFractal},
    {"line trails", scenes::lineTrails},
    {"starfield", scenes::starfieldWithText},
};

}  // namespace

TEST(SceneEndings, AKeyEndsTheProgramAtOnce) {
    for (const Scene& c : kScenes) {
        auto options = TestMachine::quiet();
        options.keys = platform::parseKeyScript("space@1");
        TestMachine t(options);
        display::setVideoMode(0x13);
        bool returned = false;
        EXPECT_EQ(t.run([&] {
            c.run();
            returned = true;
        }),
                  0)
            << c.name;
        EXPECT_FALSE(returned) << c.name;
        // Within the frame that saw the key.
        EXPECT_GE(t.machine.now(), platform::kNanosPerSecond) << c.name;
        EXPECT_LT(t.machine.now(), platform::kNanosPerSecond + platform::kNanosPerSecond / 35) << c.name;
        EXPECT_FALSE(t.machine.keyboard.empty()) << c.name;
    }
}

TEST(SceneEndings, BuffersThatDoNotFitEndTheProgram) {
    for (const Scene& c : kScenes) {
        TestMachine t;
        auto& heap = t.machine.heap;
        while (heap.largestFree() >= 64000) heap.allocate(64000);
        const uint32_t freeBefore = heap.totalFree();
        EXPECT_EQ(t.run(c.run), scenes::kHeapOverflowExitCode) << c.name;
        EXPECT_EQ(heap.totalFree(), freeBefore) << c.name;
    }
}
