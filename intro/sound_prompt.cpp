#include "display/display_access.h"
#include "intro/intro_sequence.h"

namespace intro {

char soundPrompt() {
    using namespace display;
    textColour(4);
    textBackground(7);
    writeText("TarvolunE Soundoptions");
    textBackground(0);
    textColour(0);
    writeLineEnd();
    textColour(7);
    writeText("Soundcard will be autodetected !");
    writeLineEnd();
    writeText("Do you want to hear music ? (J/N)");
    for (;;) {
        // An extended key reads as 0 and then its scan code; both are ignored here.
        char c = readKey();
        if (c == 'J' || c == 'N' || c == 'j' || c == 'n') return c;
    }
}

}  // namespace intro
