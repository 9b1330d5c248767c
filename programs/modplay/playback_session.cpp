#include "programs/modplay/playback_session.h"

#include "drivers/keyboard.h"
#include "drivers/sound_blaster_detection.h"
#include "platform/machine/key_codes.h"
#include "platform/machine/machine.h"
#include "player/loading/load_driver.h"
#include "player/loading/module.h"
#include "player/playback/player_control.h"
#include "player/playback/player_state.h"
#include "player/playback/song_length.h"
#include "player/playback/song_position.h"
#include "programs/modplay/channel_list.h"
#include "programs/modplay/clock_text.h"
#include "programs/modplay/module_info.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include <sys/ioctl.h>
#include <unistd.h>

namespace modplay {

namespace {

// The rates a 16-bit card's DSP accepts.
constexpr uint16_t kSb16LowestRate = 5000, kSb16HighestRate = 45000;

void (*previousExit)() = nullptr;

// A progress line is on the terminal without its line end.
bool progressShown = false;

void endProgressLine() {
    if (progressShown) std::fputs("\n", stderr);
    progressShown = false;
}


// On every way out (song end, q, a signal): fade out, stop the card, put the vector back.
void exitProcedure() {
    endProgressLine();
    platform::pc().dos.exitProc = previousExit;
    playback::stopPlayback();
    playback::removeSound();
}

const char* modeName(uint8_t mode) {
    static const char* names[] = {"stereo 8-bit", "stereo 16-bit", "mono 8-bit", "mono 16-bit"};
    return names[mode & 3];
}

// The player takes any rate, but the card plays only its own range: a rate outside it is
// brought into it, so the song is mixed at the rate the card plays and a WAV file states it.
uint16_t rateForCard(uint16_t requested, uint16_t lowest, uint16_t highest) {
    if (drivers::soundCard().dspMajor >= '4') {
        lowest = std::max(lowest, kSb16LowestRate);
        highest = std::min(highest, kSb16HighestRate);
    }
    uint16_t rate = std::clamp(requested, lowest, highest);
    if (rate != requested)
        std::fprintf(stderr, "modplay: note: the sound card plays %u to %u Hz in this mode; mixing at %u Hz\n", lowest,
                     highest, rate);
    return rate;
}

void startSong(const std::string& fileName, const PlayOptions& o) {
    using namespace playback;
    initSound();
    if (!player::playerError().ok()) return;
    loadModule(fileName);
    if (!player::playerError().ok()) return;
    uint8_t mode = o.mode;
    uint16_t lowest = 0, highest = 0, clamped = 0;
    selectOutputMode(mode, lowest, highest);
    if (mode != o.mode)
        std::fprintf(stderr, "modplay: note: this sound card has no %s output; playing %s (mode %u)\n",
                     modeName(o.mode), modeName(mode), mode);
    const uint16_t rate = rateForCard(o.rate, lowest, highest);
    setMixingRate(rate, clamped);
    if (settings().mixingRate != rate)
        std::fprintf(stderr, "modplay: note: the card's nearest rate to %u Hz is %u Hz\n", rate,
                     settings().mixingRate);
    setInterpolation(o.interpolation);
    const int channels = player::currentModule().lastChannel + 1;
    setAmplification(o.amplification >= 0 ? uint8_t(o.amplification) : automaticAmplification(channels));
    setEndMode(o.loop ? end_mode::kLoop : end_mode::kOnce);
    setSmoothing(o.smoothing != 0);
    setSmoothingPasses(o.smoothing);
    setChannelPanning(o.panning);
    setFadeStepDelay(1);
    setMasterVolume(o.volume);
    setMutedChannels(o.muted);
    startPlayback();
}

// Columns of the terminal on standard error; 0 when it does not say.
int terminalColumns() {
    struct winsize size {};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

// Where the song is as the progress line shows it: seconds from its first row, counted on
// while it plays and held while it is paused.
struct SongClock {
    double base = 0;        // at the last start or seek
    int64_t played = 0;     // nanoseconds played since then
    int64_t totalPlayed = 0;  // nanoseconds played since the start of the file
    double seconds() const { return base + double(played) / 1e9; }
    void moved(std::optional<double> to) {
        base = to ? *to : seconds();
        played = 0;
    }
};

void showProgress(const std::string& name, double seconds, const PlayOptions& o) {
    const playback::SongState& s = playback::playerState().song;
    const player::Module& m = player::currentModule();
    std::string shown = std::filesystem::path(name).filename().string();
    if (shown.size() > 32) shown = shown.substr(0, 29) + "...";
    std::string time = clockText(seconds);
    if (o.length > 0) time += " / " + clockText(o.length);
    char line[512];
    std::snprintf(line, sizeof line, "%s  %s  order %d/%d  row %d  speed %d  tempo %d  volume %d%s%s", shown.c_str(),
                  time.c_str(), s.order, m.lastOrderIndex + 1, s.row, s.speed, s.tempo, o.volume,
                  o.loop ? "  loop" : "", playback::playbackHeld() ? "  paused" : "");
    std::string text = line;
    // Of the song's channels.
    const int channels = std::min(m.lastChannel + 1, 32);
    const uint32_t muted = o.muted & (channels >= 32 ? ~0u : (1u << channels) - 1);
    if (muted != 0) text += "  muted " + channelListText(muted);
    // On one line of the terminal, so that the next one overwrites it.
    if (int columns = terminalColumns(); columns > 1 && int(text.size()) >= columns) text.resize(size_t(columns - 1));
    std::fprintf(stderr, "\r%s\x1b[K", text.c_str());
    std::fflush(stderr);
    progressShown = true;
}

// The song is put at the place asked for by --start or --seek; false when it has no such
// place (a message has been given).
bool startAtPlace(const std::string& shownName, const PlayOptions& o, SongClock& clock) {
    if (o.startOrder < 0 && o.seekSeconds < 0) return true;
    const player::Module& m = player::currentModule();
    if (o.startOrder > m.lastOrderIndex) {
        std::fprintf(stderr, "modplay: %s: --start %d: the song's orders are 0 to %d\n", shownName.c_str(),
                     o.startOrder, m.lastOrderIndex);
        return false;
    }
    playback::SongPlace place =
        o.seekSeconds >= 0 ? playback::seekToTime(o.seekSeconds) : playback::seekToOrder(o.startOrder);
    if (!place.placed) {
        if (o.seekSeconds >= 0)
            std::fprintf(stderr, "modplay: %s: --seek %g: the song ends before that\n", shownName.c_str(),
                         o.seekSeconds);
        else
            std::fprintf(stderr, "modplay: %s: --start %d: no order from there on has a pattern\n",
                         shownName.c_str(), o.startOrder);
        return false;
    }
    clock.moved(place.seconds);
    return true;
}

// The left and right arrows: the order before or after the one playing. Past the last order
// the song is over (with --loop: it starts again); false then.
bool stepOrder(int step, const PlayOptions& o, SongClock& clock) {
    const player::Module& m = player::currentModule();
    int target = std::max(0, int(playback::playerState().song.order) + step);
    if (target > m.lastOrderIndex) {
        if (!o.loop) return false;
        target = 0;
    }
    playback::SongPlace place = playback::seekToOrder(target);
    if (!place.placed) return step < 0;
    clock.moved(place.seconds);
    return true;
}

}  // namespace

uint8_t automaticAmplification(int channels) {
    return uint8_t(std::min<long>(255, std::lround(14.0 * std::sqrt(double(std::max(channels, 1))))));
}

void playModule(const std::string& fileName, const std::string& shownName, PlayOptions& o) {
    platform::Machine& pc = platform::pc();
    previousExit = pc.dos.exitProc;
    pc.dos.exitProc = exitProcedure;
    startSong(fileName, o);
    const player::PlayerError error = player::playerError();
    if (!error.ok() || !playback::settings().playing) {
        std::fprintf(stderr, "modplay: %s: %s\n", shownName.c_str(), loadFailure(error, shownName).c_str());
        pc.dos.halt(kFailed);
    }
    if (!player::loadWarning().empty())
        std::fprintf(stderr, "modplay: %s: warning: %s\n", shownName.c_str(), player::loadWarning().c_str());
    SongClock clock;
    if (!startAtPlace(shownName, o, clock)) pc.dos.halt(kFailed);
    const double bound = o.seconds > 0 ? o.seconds : (o.rendering ? kDefaultRenderBound : 0);
    const int64_t step = o.rendering ? 50'000'000 : 20'000'000;
    int64_t lastShown = -1'000'000'000;
    int64_t last = pc.now();
    int code = kPlayed;
    for (;;) {
        pc.wait(step);
        // Paused time is not played time: the clock and --seconds stand still.
        const int64_t now = pc.now();
        if (!playback::playbackHeld()) {
            clock.played += now - last;
            clock.totalPlayed += now - last;
        }
        last = now;
        const double elapsed = double(clock.totalPlayed) / 1e9;
        if (o.progress && now - lastShown >= 200'000'000) {
            showProgress(shownName, clock.seconds(), o);
            lastShown = now;
        }
        // A render goes on until the card has played the song's last frame.
        if (o.render != nullptr ? o.render->complete() : playback::songStopped()) break;
        if (bound > 0 && elapsed >= bound && (o.render == nullptr || o.seconds <= 0)) {
            endProgressLine();
            if (o.seconds <= 0)
                std::fprintf(stderr, "modplay: %s did not end; stopped after %d minutes\n", shownName.c_str(),
                             int(kDefaultRenderBound / 60));
            break;
        }
        if (o.rendering || !drivers::keyWaiting()) continue;
        const char k = drivers::readKey();
        lastShown = -1'000'000'000;  // the line shows what the key did at once
        if (k == 'q' || k == 'Q') {
            code = kQuit;
            break;
        }
        if (k == 'n' || k == 'N') break;
        if (k == 'p' || k == 'P') {
            code = kPrevious;
            break;
        }
        if (k == '+' || k == '=' || k == '-') {
            o.volume = uint8_t(std::clamp(o.volume + (k == '-' ? -4 : 4), 0, 64));
            playback::setMasterVolume(o.volume);
        } else if (k == ' ') {
            playback::holdPlayback(!playback::playbackHeld());
        } else if ((k >= '0' && k <= '9') || k == '!') {
            o.muted = k == '!' ? 0 : o.muted ^ (1u << (k == '0' ? 9 : k - '1'));
            playback::setMutedChannels(o.muted);
        } else if (k == 0) {
            // A key without a character: its scan code follows.
            const uint8_t scan = uint8_t(drivers::readKey());
            if ((scan == platform::kScanLeft || scan == platform::kScanRight) &&
                !stepOrder(scan == platform::kScanLeft ? -1 : 1, o, clock))
                break;  // past the last order: the next file
        }
    }
    endProgressLine();
    pc.dos.halt(code);
}

}  // namespace modplay
