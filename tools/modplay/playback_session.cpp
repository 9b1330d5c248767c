#include "tools/modplay/playback_session.h"
#include "tools/modplay/module_info.h"

#include "display/display_access.h"
#include "platform/machine.h"
#include "player/loading/load_driver.h"
#include "player/loading/module.h"
#include "player/playback/player_control.h"
#include "player/playback/player_state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace modplay {

namespace {

void (*previousExit)() = nullptr;

// On every way out (song end, q, a signal): fade out, stop the card, put the vector back.
void exitProcedure() {
    platform::pc().dos.exitProc = previousExit;
    playback::stopPlayback();
    playback::removeSound();
}

void startSong(const std::string& fileName, const PlayOptions& o) {
    using namespace playback;
    initSound();
    if (!player::playerError().ok()) return;
    loadModule(fileName);
    if (!player::playerError().ok()) return;
    PlayerOptions options;
    options.outputMode = o.mode;
    options.rate = o.rate;
    options.interpolation = o.interpolation;
    const int channels = player::currentModule().lastChannel + 1;
    options.amplification = o.amplification >= 0 ? uint8_t(o.amplification) : automaticAmplification(channels);
    options.endMode = o.loop ? end_mode::kLoop : end_mode::kOnce;
    options.smoothingPasses = o.smoothing;
    options.channelPanning = o.panning;
    options.masterVolume = o.volume;
    applyPlayerOptions(options);
    startPlayback();
}

void showProgress(double seconds) {
    const playback::SongState& s = playback::playerState().song;
    const player::Module& m = player::currentModule();
    int whole = int(seconds);
    std::fprintf(stderr, "\r%3d:%02d  order %3d/%-3d  row %3d  speed %2d  tempo %3d ", whole / 60, whole % 60, s.order,
                 m.lastOrderIndex + 1, s.row, s.speed, s.tempo);
    std::fflush(stderr);
}

}  // namespace

uint8_t automaticAmplification(int channels) {
    return uint8_t(std::min<long>(255, std::lround(14.0 * std::sqrt(double(std::max(channels, 1))))));
}

void playModule(const std::string& fileName, const std::string& shownName, const PlayOptions& o) {
    platform::Machine& pc = platform::pc();
    previousExit = pc.dos.exitProc;
    pc.dos.exitProc = exitProcedure;
    startSong(fileName, o);
    const player::PlayerError error = player::playerError();
    if (!error.ok() || !playback::settings().playing) {
        if (error.space() == player::ErrorSpace::Card)
            std::fprintf(stderr, "modplay: %s: %s\n", shownName.c_str(), errorText(error).c_str());
        else std::fprintf(stderr, "modplay: cannot play %s: error %u: %s%s%s\n", shownName.c_str(), error.number(),
                          errorText(error).c_str(), player::loadMessage().empty() ? "" : "; ",
                          player::loadMessage().c_str());
        pc.dos.halt(kFailed);
    }
    const double bound = o.seconds > 0 ? o.seconds : (o.rendering ? kDefaultRenderBound : 0);
    const int64_t start = pc.now();
    const int64_t step = o.rendering ? 50'000'000 : 20'000'000;
    int64_t lastShown = -1'000'000'000;
    int code = kPlayed;
    for (;;) {
        pc.wait(step);
        double elapsed = double(pc.now() - start) / 1e9;
        if (o.progress && pc.now() - lastShown >= 200'000'000) {
            showProgress(elapsed);
            lastShown = pc.now();
        }
        // A render goes on until the card has played the song's last frame.
        if (o.render != nullptr ? o.render->complete() : playback::songStopped()) break;
        if (bound > 0 && elapsed >= bound && (o.render == nullptr || o.seconds <= 0)) {
            if (o.seconds <= 0)
                std::fprintf(stderr, "%smodplay: %s did not end; stopped after %d minutes\n", o.progress ? "\n" : "",
                             shownName.c_str(), int(kDefaultRenderBound / 60));
            break;
        }
        if (!o.rendering && display::keyWaiting()) {
            char k = display::readKey();
            if (k == 'q' || k == 'Q') {
                code = kQuit;
                break;
            }
            if (k == 'n' || k == 'N') break;
        }
    }
    if (o.progress) std::fprintf(stderr, "\n");
    pc.dos.halt(code);
}

}  // namespace modplay
