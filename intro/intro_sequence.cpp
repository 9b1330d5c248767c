#include "intro/intro_sequence.h"

#include "display/display_access.h"
#include "display/picture_store.h"
#include "display/scene_data_loader.h"
#include "display/sine_table.h"
#include "drivers/sound_blaster_detection.h"
#include "platform/machine/machine.h"
#include "player/loading/load_driver.h"
#include "player/loading/module.h"
#include "player/playback/player_control.h"
#include "scenes/scenes.h"

#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>

namespace intro {

IntroState& introState() { return platform::programUnit<IntroState>(); }

namespace {

// One intro picture through the rotozoom, then palette entry 0 white for a moment.
void showPicture(int slot) {
    scenes::pictureRotozoom(slot);
    display::setColourThroughBios(0, 63, 63, 63);
    display::waitMilliseconds(10);
}

constexpr const char* kMusicFile = "TRV.XM";

// The show goes on silently when the music cannot play; standard error says why, once.
void warnNoMusic(const std::string& what, const player::PlayerError& error) {
    const std::string_view reason = error.text();
    std::fprintf(stderr, "warning: %s (%.*s); the show runs without music\n", what.c_str(), int(reason.size()),
                 reason.data());
}

// The music with the show's fixed player options.
void startMusic() {
    playback::initSound();
    const player::PlayerError card = player::playerError();
    playback::loadModule(kMusicFile);
    const player::PlayerError load = player::playerError();
    setShowPlayerOptions();
    playback::startPlayback();
    if (!card.ok()) warnNoMusic("the sound card cannot play the music", card);
    else if (!load.ok()) warnNoMusic(std::string("music file ") + kMusicFile + " cannot be loaded", load);
    else if (drivers::soundCard().dspMajor < '3')
        // The player drives the auto-initialised output of version 3 and 4 cards only.
        std::fprintf(stderr, "warning: the sound card (DSP %s) has no output the player can drive; the show runs "
                     "without music\n", drivers::soundCard().dspVersion.c_str());
    else if (!player::loadWarning().empty())
        // A cut file plays as far as it goes.
        std::fprintf(stderr, "warning: music file %s: %s; the show plays what there is\n", kMusicFile,
                     player::loadWarning().c_str());
}

}  // namespace

void setShowPlayerOptions() { playback::applyPlayerOptions(playback::PlayerOptions{}); }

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
    setVideoMode(kGraphicsMode);
    storePicture("intro01.d01", 1);
    if (introState().musicOn()) startMusic();

    // The pictures (2 and 3 decoded just before their turn), then the ten scenes.
    struct Step {
        const char* name;
        void (*run)();
    };
    static constexpr Step kShow[] = {
        {"picture 1", [] { showPicture(1); }},
        {"picture 2", [] { storePicture("intro02.d02", 2); showPicture(2); }},
        {"picture 3", [] { storePicture("intro03.d03", 3); showPicture(3); }},
        {"Lissajous squares", scenes::lissajousSquares},
        {"Lissajous dots", scenes::lissajousDots},
        {"sine fire", scenes::sineFire},
        {"blurred swirls and squares", scenes::blurredSwirlsAndSquares},
        {"tumbling dot cube", scenes::tumblingDotCube},
        {"shaded cube", scenes::shadedCube},
        {"Julia fractal", scenes::juliaFractal},
        {"line trails", scenes::lineTrails},
        {"textured cube", scenes::texturedCube},
        {"starfield", scenes::starfieldWithText},
    };
    static_assert(std::size(kShow) == kShowSteps);
    for (int i = 0; i < kShowSteps; ++i) {
        introState().showStep = i;
        introState().showStepName = kShow[i].name;
        kShow[i].run();
    }
    introState().showStep = kShowSteps;
    introState().showStepName = "end";

    if (introState().musicOn()) stopMusic();
    setVideoMode(kTextMode);
    endProgram();
}

}  // namespace intro
