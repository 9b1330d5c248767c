// The one player of the program run: its settings, the song position, the channels, the
// mixer's tables, the output buffers and the channel taps, fresh for every machine.
#pragma once

#include "player/playback/channel.h"
#include "player/playback/channel_taps.h"
#include "player/playback/mixer.h"
#include "player/playback/output_cycle.h"
#include "player/playback/player_settings.h"
#include "player/playback/sequencer.h"

namespace playback {

struct Player {
    PlayerSettings settings;
    SongState song;
    Channel channels[kMaxChannels];
    MixerState mixer;
    OutputState output;
    ChannelTaps taps;
};

Player& playerState();

}  // namespace playback
