// Every scene ends the program as soon as it sees a waiting key, and leaves the key for the
// system.
#include "display/display_access.h"
#include "platform/key_codes.h"
#include "scenes/scenes.h"
#include "test_machine.h"

#include <gtest/gtest.h>

using testing_support::TestMachine;

TEST(SceneKeys, AKeyEndsTheProgramAtOnce) {
    struct Case {
        const char* name;
        void (*scene)();
    };
    const Case cases[] = {
        {"shaded cube", scenes::shadedCube},
        {"Julia fractal", scenes::juliaFractal},
        {"line trails", scenes::lineTrails},
        {"starfield", scenes::starfieldWithText},
    };
    for (const Case& c : cases) {
        auto options = TestMachine::quiet();
        options.keys = platform::parseKeyScript("space@1");
        TestMachine t(options);
        display::setVideoMode(0x13);
        bool returned = false;
        EXPECT_EQ(t.run([&] {
            c.scene();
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
