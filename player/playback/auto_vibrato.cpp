#include "player/playback/auto_vibrato.h"

#include "player/playback/pitch.h"
#include "player/playback/player_state.h"

namespace playback {

int autoVibratoWave(uint8_t type, uint8_t position) {
    switch (type) {
    case 1: return position > 127 ? 64 : -64;
    case 2: return (((position >> 1) + 64) & 127) - 64;
    case 3: return ((64 - (position >> 1)) & 127) - 64;
    default: return kAutoVibratoSine[position];
    }
}

void startAutoVibrato(Channel& c, const player::AutoVibrato& v) {
    c.autoVibratoPosition = 0;
    c.autoVibratoOffset = 0;
    if (v.sweep != 0) {
        c.autoVibratoAmplitude = 0;
        c.autoVibratoSweep = uint16_t((v.depth << 8) / v.sweep);
    } else {
        c.autoVibratoAmplitude = uint16_t(v.depth << 8);
        c.autoVibratoSweep = 0;
    }
}

void autoVibratoTick(const Player& p, Channel& c, const player::AutoVibrato& v) {
    if (v.depth == 0) {
        c.autoVibratoOffset = 0;
        return;
    }
    // The depth sweeps in while the key is held.
    if (c.autoVibratoSweep != 0 && !c.keyReleased) {
        uint32_t amplitude = uint32_t(c.autoVibratoAmplitude) + c.autoVibratoSweep;
        if ((amplitude >> 8) > v.depth) {
            amplitude = uint32_t(v.depth) << 8;
            c.autoVibratoSweep = 0;
        }
        c.autoVibratoAmplitude = uint16_t(amplitude);
    }
    // The wave moves before it is read, and the product is cut towards zero.
    c.autoVibratoPosition = uint8_t(c.autoVibratoPosition + v.rate);
    int32_t periodOffset = autoVibratoWave(v.type, c.autoVibratoPosition) * int32_t(c.autoVibratoAmplitude) / 16384;
    c.autoVibratoOffset = int16_t(-periodOffset);
    setChannelFrequency(p, c.soundingPitch, c);
}

}  // namespace playback
