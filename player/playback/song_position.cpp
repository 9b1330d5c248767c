#include "player/playback/song_position.h"

#include "platform/machine/machine.h"
#include "player/loading/module.h"
#include "player/playback/player_control.h"
#include "player/playback/player_state.h"
#include "player/playback/song_length.h"
#include "player/playback/song_subsongs.h"

namespace playback {

namespace {

// The song goes on from the row the run stopped before, as if it started there: the next
// sub-step plays the row, and its tick takes effect on the next frame mixed, as every tick
// takes effect on its own frame.
void resumeAtRow() {
    playback::SongState& s = playback::playerState().song;
    playback::cutVoices();
    s.firstRowFrame = s.endFrame = -1;
}

// The player held while the sequencer runs to the place (about 4 ms for 3 minutes of a song
// of 15 channels): the card plays silence meanwhile, and the sound interrupt, which leaves a
// held song alone, is not kept waiting. Once a handler that began before the hold is done,
// the song is the main line's. A seek asked for while the main line has interrupts off itself
// (a web page's seek, run while the main line is suspended) leaves them off.
class SongHeld {
public:
    SongHeld() : wasHeld_(playback::playbackHeld()) {
        playback::holdPlayback(true);
        platform::InterruptsOff waitForAHandler(platform::pc().cpu);
    }
    // The song as placed goes to the interrupt with the gate, and plays unless it was paused.
    ~SongHeld() {
        platform::InterruptsOff off(platform::pc().cpu);
        playback::holdPlayback(wasHeld_);
    }
    SongHeld(const SongHeld&) = delete;
    SongHeld& operator=(const SongHeld&) = delete;

private:
    bool wasHeld_;
};

}  // namespace

SongPlace seekToTime(double seconds, int songStart) {
    SongHeld held;
    const uint32_t rate = playback::settings().mixingRate;
    DryRun run = runSequencer(rate, kLongestSong,
                              runFromOrder(songStart, [seconds](const RowStart& r) { return r.seconds >= seconds; }));
    if (!run.stoppedBeforeRow) return {};
    resumeAtRow();
    return {true, run.seconds};
}

SongPlace seekToOrder(int order, int songStart) {
    SongHeld held;
    const player::Module& m = player::currentModule();
    if (order < 0 || order > m.lastOrderIndex) return {};
    const uint32_t rate = settings().mixingRate;
    DryRun run = runSequencer(rate, kLongestSong,
                              runFromOrder(songStart, [order](const RowStart& r) { return r.order >= order; }));
    if (run.stoppedBeforeRow) {
        resumeAtRow();
        return {true, run.seconds};
    }
    // Not reached by playing: the song starts over there, from its file's values, as from
    // its start (lead-in ticks and all).
    int k = order;
    while (k <= m.lastOrderIndex && m.orderPatterns[k].isNull()) ++k;
    if (k > m.lastOrderIndex) return {};
    restartSong(rate);
    Player& p = playerState();
    p.song.row = 0;
    enterOrder(p, uint8_t(k));
    resumeAtRow();
    return {true, std::nullopt};
}

}  // namespace playback
