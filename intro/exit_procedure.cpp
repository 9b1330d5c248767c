#include "display/display_access.h"
#include "display/tick_timer.h"
#include "intro/intro_sequence.h"
#include "platform/machine/machine.h"

namespace intro {

void installExitProcedure() {
    auto& dos = platform::pc().dos;
    introState().previousExitProc = dos.exitProc;
    dos.exitProc = exitProcedure;
}

void exitProcedure() {
    using namespace display;
    platform::pc().dos.exitProc = introState().previousExitProc;
    if (introState().musicOn()) stopMusic();
    tickTimer().stop();
    setVideoMode(kTextMode);
    writeLineEnd();
    writeLineEnd();
    writeText("Stay tuned for upcoming SKV productions !!");
    writeLineEnd();
    writeLineEnd();
    writeText("Merry X-Mas to all scenepeople !");
    writeLineEnd();
}

}  // namespace intro
