#include "player/playback/song_subsongs.h"

#include "player/loading/module.h"
#include "player/playback/player_state.h"
#include "player/playback/sequencer.h"

#include <memory>

namespace playback {

namespace {

// The first order position from `from` on that has a pattern; -1 when none has.
int playableFrom(int from, const std::vector<bool>& reached) {
    const player::Module& m = player::currentModule();
    for (int k = from; k <= m.lastOrderIndex; ++k)
        if (!reached[size_t(k)] && !m.orderPatterns[size_t(k)].isNull()) return k;
    return -1;
}

}  // namespace

std::function<bool(const RowStart&)> runFromOrder(int order, std::function<bool(const RowStart&)> then) {
    if (order <= 0) return then;
    auto jumped = std::make_shared<bool>(false);
    return [order, then = std::move(then), jumped](const RowStart& r) {
        RowStart at = r;
        // The first row of the run: the song goes to the order before the row is played.
        if (!*jumped) {
            *jumped = true;
            Player& p = playerState();
            p.song.row = 0;
            enterOrder(p, uint8_t(order));
            at.order = uint8_t(order);
            at.row = 0;
        }
        return then ? then(at) : false;
    };
}

std::vector<Subsong> findSubsongs(uint32_t rate, double boundSeconds) {
    const player::Module& m = player::currentModule();
    std::vector<bool> reached(size_t(m.lastOrderIndex) + 1, false);
    const auto mark = [&reached](const RowStart& r) {
        if (r.order < reached.size()) reached[r.order] = true;
        return false;
    };
    std::vector<Subsong> songs;
    // The first song starts where the song starts; each other at the first order position no
    // run has reached.
    for (int first = 0; first >= 0 && int(songs.size()) < kMostSubsongs; first = playableFrom(0, reached)) {
        if (!songs.empty()) reached[size_t(first)] = true;
        const DryRun run = runSequencer(rate, boundSeconds, songs.empty() ? mark : runFromOrder(first, mark));
        Subsong song;
        song.firstOrder = first;
        if (run.ended) song.seconds = run.seconds;
        songs.push_back(song);
    }
    return songs;
}

}  // namespace playback
