#include "player/playback/player_state.h"

#include "platform/machine.h"

namespace playback {

Player& playerState() {
    static Player state;
    static uint64_t machine = 0;
    // Each program run starts with a player that has nothing installed or loaded.
    if (platform::hasMachine() && platform::pc().serial != machine) {
        machine = platform::pc().serial;
        state.~Player();
        new (&state) Player();
    }
    return state;
}

PlayerSettings& settings() { return playerState().settings; }

void applyAfterLoadSettings() {
    PlayerSettings& s = settings();
    s.loaded = true;
    s.amplification = 31;
    s.smoothingPasses = 1;
    s.interpolation = false;
}

}  // namespace playback
