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
        char c = readKey();
        if (c == 0) {
            // An extended key: its scan code follows and is dropped, so Alt+F3 (scan code
            // 0x6A, 'j') or Alt+F7 (0x6E, 'n') does not answer the question.
            readKey();
            continue;
        }
        if (c == 'J' || c == 'N' || c == 'j' || c == 'n') return c;
    }
}

}  // namespace intro
