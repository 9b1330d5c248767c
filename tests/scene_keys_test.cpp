// A key pressed in any of the mode 13h scenes ends the program at once and stays waiting.
#include "platform/machine/key_codes.h"
#include "scenes/scenes.h"
#include "test_machine.h"

#include <gtest/gtest.h>

using testing_support::TestMachine;

TEST(SceneKeys, AKeyEndsEachSceneAtOnce) {
    const std::pair<const char*, void (*)()> cases[] = {
        {"lissajousDots", scenes::lissajousDots},
        {"sineFire", scenes::sineFire},
        {"blurredSwirlsAndSquares", scenes::blurredSwirlsAndSquares},
        {"tumblingDotCube", scenes::tumblingDotCube},
    };
    for (auto [name, scene] : cases) {
        auto options = TestMachine::quiet();
        options.keys = platform::parseKeyScript("space@0.5");
        TestMachine t(options);
        EXPECT_EQ(t.run(scene), 0) << name;
        EXPECT_GE(t.machine.now(), int64_t(0.5e9)) << name;
        EXPECT_LT(t.machine.now(), int64_t(0.5e9) + platform::kNanosPerSecond / 35) << name;  // within two frames
        EXPECT_FALSE(t.machine.keyboard.empty()) << name;
    }
}
