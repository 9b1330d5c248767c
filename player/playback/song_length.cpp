#include "player/playback/song_length.h"

#include "player/loading/module.h"
#include "player/playback/player_control.h"
#include "player/playback/player_state.h"


namespace playback {

DryRun runSequencer(uint32_t rate, double boundSeconds, const std::function<bool(const RowStart&)>& stopBefore) {
    Player& p = playerState();
    SongState& s = p.song;
    const uint8_t endMode = p.settings.endMode;
    p.settings.endMode = end_mode::kOnce;
    p.settings.mixingRate = uint16_t(rate);  // the tempo effects time their ticks by it
    restartSong(rate);
    s.dryRun = true;
    DryRun run;
    // Sub-steps of two frames from the first row on.
    const uint64_t bound = uint64_t(boundSeconds * rate / 2);
    uint64_t subSteps = 0;
    bool started = false;
    while (!s.stopped.load(std::memory_order_relaxed) && subSteps < bound) {
        // The sub-steps between ticks only count.
        if (s.subStepCount < s.subStepsPerTick) {
            if (started) subSteps += s.subStepsPerTick - s.subStepCount;
            s.subStepCount = s.subStepsPerTick;
        }
        // The tick about to run plays a row (not a repeat of a delayed one, not the end).
        const bool rowNext = s.tickCount >= s.speed && !s.endAfterRow &&
                             !(s.patternDelayActive && s.patternDelayCount < s.patternDelayRows);
        if (stopBefore && rowNext && stopBefore({s.order, s.row, double(subSteps) * 2 / rate})) {
            run.stoppedBeforeRow = true;
            break;
        }
        sequencerSubStep(p);
        if (!started && s.firstRowFrame >= 0) started = true;
        if (started) ++subSteps;
    }
    p.settings.endMode = endMode;
    s.dryRun = false;
    run.ended = s.stopped;
    run.seconds = double(subSteps) * 2 / rate;
    return run;
}

std::optional<double> dryRunSeconds(uint32_t rate, double boundSeconds) {
    DryRun run = runSequencer(rate, boundSeconds, nullptr);
    if (!run.ended) return std::nullopt;
    return run.seconds;
}

}  // namespace playback
