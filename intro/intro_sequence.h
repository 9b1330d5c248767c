// The program's main line: the start-up steps, the sound prompt, the pictures and scenes in
// their fixed order, and the exit procedure that puts the machine back and says goodbye.
#pragma once

namespace intro {

// Three pictures and ten scenes.
inline constexpr int kShowSteps = 13;
// Seconds from the answer to the sound prompt to the end message when no key ends the show
// sooner: the music lasts at least as long, and a recording's progress is counted against it.
inline constexpr double kShowSeconds = 190.7;

struct IntroState {
    char musicChoice = 0;  // 'J', 'N', 'j' or 'n', set by the sound prompt
    int showStep = -1;     // which picture or scene runs: 0..12, then 13 after the last
    const char* showStepName = "start";
    void (*previousExitProc)() = nullptr;
    bool musicOn() const { return musicChoice == 'J' || musicChoice == 'j'; }
};

IntroState& introState();

// Runs the whole show; ends the program (it does not return).
[[noreturn]] void runIntro();

// The sound prompt: writes the question and reads keys until one of J, N, j, n. Standard input
// redirected from a pipe or a file answers instead, with its next character (N unless J or j).
char soundPrompt();

// The player options the show sets after loading its module, in their order: stereo 16-bit
// output, 44100 Hz, interpolation, amplification 50, end mode 1, smoothing, panning 42, fade
// step delay 1 ms, master volume 64.
void setShowPlayerOptions();

// stopPlayback, then removeSound: the music's end, in the main line and the exit procedure.
void stopMusic();

// The exit procedure, installed in the runtime's exit chain.
void exitProcedure();
void installExitProcedure();

}  // namespace intro
