#include "player/playback/output_cycle.h"

#include "platform/machine.h"
#include "player/playback/mixer.h"
#include "player/playback/player_state.h"
#include "player/playback/sequencer.h"

#include <cstring>

namespace playback {

void clearOutputBuffer() {
    OutputState& o = playerState().output;
    if (o.bufferHost != nullptr) std::memset(o.bufferHost, o.sixteenBit ? 0 : 0x80, o.bufferSize);
    o.currentHalf = 0;
    o.mixingArmed = false;
    o.interrupts = 0;
}

void mixHalf() {
    Player& p = playerState();
    OutputState& o = p.output;
    if (o.bufferHost == nullptr || p.mixer.volumeTable == nullptr) return;
    const bool stereo = isStereo(p.settings.outputMode);
    const bool first = o.currentHalf == 1;
    uint8_t* destination;
    if (o.sixteenBit) {
        destination = o.bufferHost;
        o.fillPosition = first ? 0 : o.halfSize;
        o.fillEnd = o.fillPosition + o.halfSize;
    } else {
        if (o.stagingHost == nullptr) return;
        destination = reinterpret_cast<uint8_t*>(o.stagingHost);
        o.fillPosition = first ? 0 : kStagingBytes / 2;
        o.fillEnd = o.fillPosition + kStagingBytes / 2;
    }
    const uint32_t blockBytes = stereo ? 64 : 32;
    SongState& s = p.song;
    for (;;) {
        sequencerSubStep(p);
        if (s.blockSubStep < 8) {
            ++s.blockSubStep;
            continue;
        }
        s.blockSubStep = 1;
        mixBlock();
        clipBlock(reinterpret_cast<int16_t*>(destination + o.fillPosition), stereo);
        o.fillPosition += blockBytes;
        if (o.fillPosition >= o.fillEnd) break;
    }
    finishHalf();
}

}  // namespace playback

