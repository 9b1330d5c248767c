#include "intro/intro_sequence.h"

#include "display/display_access.h"
#include "display/picture_store.h"
#include "display/scene_data_loader.h"
#include "display/sine_table.h"
#include "platform/machine.h"
#include "player/playback/player_control.h"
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

namespace {

// One intro picture through the rotozoom, then palette entry 0 white for a moment.
void showPicture(int slot) {
    scenes::pictureRotozoom(slot);
    display::setColourThroughBios(0, 63, 63, 63);
    display::waitMilliseconds(10);
}

// The music with the show's fixed player options.
void startMusic() {
    using namespace playback;
    initSound();
    loadModule("TRV.XM");
    uint8_t mode = 1;
    uint16_t lowestRate = 0, highestRate = 0, clampedRate = 0;
    selectOutputMode(mode, lowestRate, highestRate);
    setMixingRate(44100, clampedRate);
    setInterpolation(1);
    setAmplification(50);
    setEndMode(1);
    setSmoothing(1);
    setSmoothingPasses(1);
    setChannelPanning(42);
    setFadeStepDelay(1);
    setMasterVolume(64);
    startPlayback();
}

}  // namespace

void stopMusic() {
    playback::stopPlayback();
    playback::removeSound();
}

void runIntro() {
    using namespace display;
    pictureStoreStartUp();
    buildStartupSineTable();
    setSceneDataOutputSegment();
    installExitProcedure();
    introState().musicChoice = soundPrompt();
    setVideoMode(0x13);
    storePicture("intro01.d01", 1);
    if (introState().musicOn()) startMusic();

    showPicture(1);
    storePicture("intro02.d02", 2);
    showPicture(2);
    storePicture("intro03.d03", 3);
    showPicture(3);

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

    if (introState().musicOn()) stopMusic();
    setVideoMode(0x03);
    endProgram();
}

}  // namespace intro
