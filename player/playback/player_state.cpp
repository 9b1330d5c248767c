#include "player/playback/player_state.h"

#include "platform/machine/machine.h"
#include "player/loading/module.h"

namespace playback {

// Each program run (each machine) has a player of its own, with nothing installed or playing.
Player& playerState() { return platform::programUnit<Player>(); }

PlayerSettings& settings() { return playerState().settings; }

void applyAfterLoadSettings() {
    Player& p = playerState();
    PlayerSettings& s = p.settings;
    const player::Module& m = player::currentModule();
    for (int c = 0; c < kMaxChannels; ++c) p.channels[c].pan = m.channelPanning[c];
    s.amplification = 31;
    s.smoothingPasses = 1;
    s.smoothingFilter = SmoothingFilter::Averaging;
    s.interpolation = false;
    takeSongValues();
}

}  // namespace playback
