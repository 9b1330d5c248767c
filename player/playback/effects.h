// The tracker effects by their internal codes: what each does on the row tick and on the
// other ticks of its row, and the XM volume column translated into them at play time.
#pragma once

#include "player/playback/channel.h"
#include "player/playback/sequencer.h"

#include <cstdint>

namespace playback {

struct Player;

// The row-start handler for one entry (after its note handling).
void rowStartEffects(Player& p, Channel& c, Entry& e, uint8_t effect, uint8_t parameter);
// An XM volume-column command (0x51..0xFF), translated and played through the row-start
// handler.
void volumeColumnEffect(Player& p, Channel& c, Entry& e, uint8_t volumeByte);
// Every running effect of every channel, once; ends with the mix-parameter update (unless the
// sequencer runs alone).
void tickEffects(Player& p);

}  // namespace playback
