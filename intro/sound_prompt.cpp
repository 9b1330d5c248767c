#include "display/display_access.h"
#include "drivers/standard_input.h"
#include "intro/intro_sequence.h"

namespace intro {

namespace {

// Standard input redirected from a pipe or a file answers with its next character: J or j
// wants music; anything else, or its end, does not, so that a script is never kept waiting.
char answerFromInput() {
    const int c = drivers::readInputByte();
    return c == 'J' || c == 'j' || c == 'N' || c == 'n' ? char(c) : 'N';
}

}  // namespace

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
    if (!drivers::inputIsKeyboard()) return answerFromInput();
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
