#include "intro/intro_sequence.h"

#include "display/display_access.h"
#include "display/scene_data_loader.h"
#include "display/sine_table.h"
#include "platform/machine.h"
#include "scenes/scenes.h"

namespace intro {

IntroState& introState() {
    static IntroState state;
    static uint64_t machine = 0;
    if (platform::pc().serial != machine) {
        machine = platform::pc().serial;
        state = IntroState{};
    }
    return state;
}

void runIntro() {
    using namespace display;
    buildStartupSineTable();
    setSceneDataOutputSegment();
    installExitProcedure();
    introState().musicChoice = soundPrompt();
    setVideoMode(0x13);

    scenes::lissajousSquares();
    scenes::lissajousDots();
    scenes::sineFire();
    scenes::blurredSwirlsAndSquares();
    scenes::tumblingDotCube();
    scenes::shadedCube();
    scenes::juliaFractal();
    scenes::lineTrails();
    scenes::texturedCube();
    scenes::starfieldWithText();

    setVideoMode(0x03);
    endProgram();
}

}  // namespace intro
