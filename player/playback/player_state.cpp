#include "player/playback/player_state.h"

#include "platform/machine.h"
#include "player/loading/module.h"

namespace playback {

Player& playerState() {
    static Player state;
    static uint64_t machine = 0;
    // Each program run starts with a player that has nothing installed or playing.
    if (platform::hasMachine() && platform::pc().serial != machine) {
        machine = platform::pc().serial;
        state.~Player();
        new (&state) Player();
    }
    return state;
}

PlayerSettings& settings() { return playerState().settings; }

void applyAfterLoadSettings() {
    Player& p = playerState();
    PlayerSettings& s = p.settings;
    const player::Module& m = player::currentModule();
    for (int c = 0; c < kMaxChannels; ++c) p.channels[c].pan = m.channelPanning[c];
    s.amplification = 31;
    s.smoothingPasses = 1;
    s.interpolation = false;
}

}  // namespace playback
