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
#include "programs/modplay/display_text.h"
#include "programs/modplay/level_meters.h"
#include "programs/modplay/module_info.h"
#include "programs/modplay/module_names.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include <sys/ioctl.h>
#include <unistd.h>

namespace modplay {

namespace {

// A wait of the play loop that lasted this much longer than asked: the program was stopped.
constexpr int64_t kStoppedNanos = 400'000'000;

// The rates a 16-bit card's DSP accepts.
constexpr uint16_t kSb16LowestRate = 5000, kSb16HighestRate = 45000;

void (*previousExit)() = nullptr;

// A progress line is on the terminal without its line end; the meters' lines below it.
bool progressShown = false;
bool metersShown = false;

// The line ended and the meters below it cleared away: the cursor on the line after it.
void endProgressLine() {
    if (progressShown) std::fputs(metersShown ? "\n\x1b[J" : "\n", stderr);
    progressShown = false;
    metersShown = false;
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

// The card mixes at a rate it plays: the rate asked for when it is in the card's range, else
// the nearest one of that range (the top one at most 44100 Hz, which a render at another rate
// is then resampled from). The card's range and its nearest rate are a note for --verbose.
uint16_t rateForCard(uint32_t requested, uint16_t lowest, uint16_t highest) {
    if (drivers::soundCard().dspMajor >= '4') {
        lowest = std::max(lowest, kSb16LowestRate);
        highest = std::min(highest, kSb16HighestRate);
    }
    uint16_t rate = requested < lowest ? lowest : requested > highest ? std::min<uint16_t>(highest, 44100)
                                                                      : uint16_t(requested);
    if (rate != requested && platform::pc().config.verbose)
        std::fprintf(stderr, "modplay: note: the sound card plays %u to %u Hz in this mode; mixing at %u Hz\n", lowest,
                     highest, rate);
    return rate;
}

// The song loaded and the card and player set up as `o` asks; not started.
void prepareSong(const std::string& fileName, const PlayOptions& o, bool quiet = false) {
    using namespace playback;
    initSound();
    if (!player::playerError().ok()) return;
    loadModule(fileName);
    if (!player::playerError().ok()) return;
    uint8_t mode = o.mode;
    uint16_t lowest = 0, highest = 0, clamped = 0;
    selectOutputMode(mode, lowest, highest);
    if (mode != o.mode && !quiet)
        std::fprintf(stderr, "modplay: note: this sound card has no %s output; playing %s (mode %u)\n",
                     modeName(o.mode), modeName(mode), mode);
    const uint16_t rate = rateForCard(o.rate, lowest, highest);
    setMixingRate(rate, clamped);
    if (settings().mixingRate != rate && platform::pc().config.verbose)
        std::fprintf(stderr, "modplay: note: the card's nearest rate to %u Hz is %u Hz\n", rate,
                     settings().mixingRate);
    setInterpolation(o.interpolation);
    // Interpolated at every step on the line between the samples, as the trackers' players
    // interpolate; the show keeps its ramps.
    setInterpolationForm(InterpolationForm::Linear);
    // Every volume as loud as the trackers play it; the show keeps whole steps.
    setVolumeResolution(VolumeResolution::Fine);
    // A replaced note fades out as the new one fades in, as the trackers' players mix.
    setNoteFades(o.noteFades);
    const int channels = player::currentModule().lastChannel + 1;
    setAmplification(o.amplification >= 0 ? uint8_t(o.amplification) : automaticAmplification(channels));
    setEndMode(o.loops != 0 ? end_mode::kLoop : end_mode::kOnce);
    const bool fitted = o.smoothing == kFittedSmoothing;
    setSmoothingFilter(fitted ? SmoothingFilter::Fitted : SmoothingFilter::Averaging);
    setSmoothing(o.smoothing != 0);
    setSmoothingPasses(fitted ? 0 : uint8_t(o.smoothing));
    setChannelPanning(o.panning);
    setFadeStepDelay(1);
    setMasterVolume(o.volume);
    setMutedChannels(o.muted);
}

void startSong(const std::string& fileName, const PlayOptions& o) {
    prepareSong(fileName, o);
    if (player::playerError().ok()) playback::startPlayback();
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
    bool known = true;      // false: the place was started at without knowing its time
    int64_t played = 0;     // nanoseconds played since then
    int64_t totalPlayed = 0;  // nanoseconds played since the start of the file
    double seconds() const { return base + double(played) / 1e9; }
    void moved(std::optional<double> to) {
        known = to.has_value();
        base = to ? *to : seconds();
        played = 0;
    }
};

// The song's time on the line: its time and length; under --loop the time of all passes and
// their total ("∞" for ever), so that the time never passes the total.
std::string timeText(double seconds, const PlayOptions& o) {
    std::string time = clockText(seconds);
    if (o.loops == kLoopForever) return time + " / \u221E";
    if (o.length > 0) time += " / " + clockText(o.length * (1 + std::max(o.loops, 0)));
    return time;
}

void showProgress(const std::string& name, double seconds, const PlayOptions& o) {
    const playback::SongState& s = playback::playerState().song;
    const player::Module& m = player::currentModule();
    const std::string shown = shortenedTo(printableName(std::filesystem::path(name).filename().string()), 32);
    char line[512];
    std::snprintf(line, sizeof line, "%s  %s  order %d/%d  row %d  speed %d  tempo %d  volume %d%s%s", shown.c_str(),
                  timeText(seconds, o).c_str(), s.order, m.lastOrderIndex + 1, s.row, s.speed, s.tempo, o.volume,
                  o.loops != 0 ? "  loop" : "", playback::playbackHeld() ? "  paused" : "");
    std::string text = line;
    if (o.loops > 0 && o.length > 0)
        text += " " + std::to_string(std::min(int(seconds / o.length), o.loops) + 1) + "/" + std::to_string(o.loops + 1);
    // Of the song's channels.
    const int channels = std::min(m.lastChannel + 1, 32);
    const uint32_t muted = o.muted & (channels >= 32 ? ~0u : (1u << channels) - 1);
    if (muted != 0) text += "  muted " + channelListText(muted);
    // On one line of the terminal, so that the next one overwrites it; the meters below it,
    // and the cursor back at its start.
    const int columns = terminalColumns();
    if (columns > 1) text = cutToColumns(text, columns - 1);
    std::string out = "\r" + text + "\x1b[K";
    if (o.meters) {
        const std::vector<std::string> meters = meterLines(readMeters(o.muted), columns > 1 ? columns - 1 : 0);
        for (const std::string& line : meters) out += "\n" + line + "\x1b[K";
        out += "\x1b[" + std::to_string(meters.size()) + "A\r";
        metersShown = true;
    }
    std::fputs(out.c_str(), stderr);
    std::fflush(stderr);
    progressShown = true;
}

// The line above the progress line, once a file: its name and the song's title, format and
// channels.
void showHeading(const std::string& fileName, const std::string& shownName, const PlayOptions& o) {
    const player::Module& m = player::currentModule();
    std::string text = "Playing " + printableName(std::filesystem::path(shownName).filename().string());
    const std::string title = readNames(fileName, m.sourceFormat).title;
    if (!title.empty()) text += ": \"" + title + "\"";
    text += " (" + std::string(formatName(m.sourceFormat)) + ", " + std::to_string(m.lastChannel + 1) + " channels)";
    if (o.subsongs > 1) text += " (subsong " + std::to_string(o.subsong + 1) + " of " + std::to_string(o.subsongs) + ")";
    if (int columns = terminalColumns(); columns > 1) text = cutToColumns(text, columns - 1);
    std::fprintf(stderr, "\r%s\x1b[K\n", text.c_str());
}

// The length of a render from `start` (seconds from the first row) to where it will end:
// the song's end (or that of its last pass), or `bound` (0: none), or the default bound of a
// song that does not end.
void declareLength(const PlayOptions& o, double start, double bound) {
    double seconds = o.length > 0 && o.loops == 0 ? o.length - start : kDefaultRenderBound;
    if (bound > 0) seconds = std::min(seconds, bound);
    if (seconds > 0) o.render->declareSeconds(seconds);
}

// --mute and --solo naming channels the song has not got: said once, as the song starts.
void warnOfAbsentChannels(const std::string& shownName, const PlayOptions& o) {
    const int channels = player::currentModule().lastChannel + 1;
    const uint32_t absent = channels >= 32 ? 0 : o.namedChannels & ~((1u << channels) - 1);
    if (absent == 0) return;
    std::fprintf(stderr, "modplay: %s: the song has %d channels; --mute or --solo names channel%s %s\n",
                 printableName(shownName).c_str(), channels, (absent & (absent - 1)) ? "s" : "",
                 channelListText(absent).c_str());
}

// The song is put at the place asked for by --start or --seek; false when it has no such
// place (a message has been given).
bool startAtPlace(const std::string& shownName, const PlayOptions& o, SongClock& clock) {
    if (o.startOrder < 0 && o.seekSeconds < 0) {
        if (o.songStart == 0) return true;
        // A subsong: its first order, played as from the song's start.
        const playback::SongPlace place = playback::seekToOrder(o.songStart, o.songStart);
        clock.moved(0.0);
        return place.placed;
    }
    const player::Module& m = player::currentModule();
    if (o.startOrder > m.lastOrderIndex) {
        std::fprintf(stderr, "modplay: %s: --start %d: the song's orders are 0 to %d\n", printableName(shownName).c_str(),
                     o.startOrder, m.lastOrderIndex);
        return false;
    }
    playback::SongPlace place =
        o.seekSeconds >= 0 ? playback::seekToTime(o.seekSeconds, o.songStart)
                           : playback::seekToOrder(std::max(o.startOrder, o.songStart), o.songStart);
    if (!place.placed) {
        if (o.seekSeconds >= 0)
            std::fprintf(stderr, "modplay: %s: --seek %g: the song ends before that\n", printableName(shownName).c_str(),
                         o.seekSeconds);
        else
            std::fprintf(stderr, "modplay: %s: --start %d: no order from there on has a pattern\n",
                         printableName(shownName).c_str(), o.startOrder);
        return false;
    }
    clock.moved(place.seconds);
    return true;
}

// The left and right arrows: the order before or after the one playing. Past the last order
// the song is over (with --loop: it starts again); false then.
bool stepOrder(int step, const PlayOptions& o, SongClock& clock) {
    const player::Module& m = player::currentModule();
    int target = std::max(o.songStart, int(playback::playerState().song.order) + step);
    if (target > m.lastOrderIndex) {
        if (o.loops == 0) return false;
        target = o.songStart;
    }
    playback::SongPlace place = playback::seekToOrder(target, o.songStart);
    if (!place.placed) return step < 0;
    clock.moved(place.seconds);
    return true;
}

// The time keys: `step` seconds back or on from where the song is, through the seek to a
// time. On past the song's end the song is over (with --loop: it starts again); false then.
bool stepTime(double step, const PlayOptions& o, SongClock& clock) {
    const double target = std::max(0.0, clock.seconds() + step);
    playback::SongPlace place = playback::seekToTime(target, o.songStart);
    if (!place.placed && o.loops != 0) place = playback::seekToTime(0, o.songStart);
    if (!place.placed) return false;
    clock.moved(place.seconds);
    return true;
}

// A key while playing; the file's exit code when the key ends its play, else -1.
int answerKey(char k, PlayOptions& o, SongClock& clock) {
    switch (k) {
    case 'q': case 'Q': return kQuit;
    case 'n': case 'N': return kPlayed;
    case 'p': case 'P': return kPrevious;
    case '>': return o.subsong + 1 < o.subsongs ? kNextSubsong : -1;
    case '<': return o.subsong > 0 ? kPreviousSubsong : -1;
    case 'h': case 'H': case '?':
        endProgressLine();
        std::fputs(keysText().c_str(), stderr);
        return -1;
    case '+': case '=': case '-':
        o.volume = uint8_t(std::clamp(o.volume + (k == '-' ? -4 : 4), 0, 64));
        playback::setMasterVolume(o.volume);
        return -1;
    case ' ': playback::holdPlayback(!playback::playbackHeld()); return -1;
    case '!': o.muted = 0; playback::setMutedChannels(0); return -1;
    case 0: break;
    default:
        if (k >= '0' && k <= '9') {
            o.muted ^= 1u << (k == '0' ? 9 : k - '1');
            playback::setMutedChannels(o.muted);
        }
        return -1;
    }
    // A key without a character: its scan code follows. Past the song's end: the next file.
    switch (uint8_t(drivers::readKey())) {
    case platform::kScanLeft: return stepOrder(-1, o, clock) ? -1 : kPlayed;
    case platform::kScanRight: return stepOrder(1, o, clock) ? -1 : kPlayed;
    case platform::kScanDown: return stepTime(-5, o, clock) ? -1 : kPlayed;
    case platform::kScanUp: return stepTime(5, o, clock) ? -1 : kPlayed;
    case platform::kScanPageDown: return stepTime(-30, o, clock) ? -1 : kPlayed;
    case platform::kScanPageUp: return stepTime(30, o, clock) ? -1 : kPlayed;
    default: return -1;
    }
}

}  // namespace

uint8_t automaticAmplification(int channels) {
    return uint8_t(std::min<long>(255, std::lround(14.0 * std::sqrt(double(std::max(channels, 1))))));
}

std::vector<playback::Subsong> measureSongs(const std::string& fileName, const PlayOptions& o) {
    const bool verbose = platform::pc().config.verbose;
    platform::pc().config.verbose = false;
    prepareSong(fileName, o, true);
    platform::pc().config.verbose = verbose;
    std::vector<playback::Subsong> songs;
    if (player::playerError().ok() && player::moduleLoaded())
        songs = playback::findSubsongs(playback::settings().mixingRate, playback::kLongestSong);
    playback::stopPlayback();
    playback::removeSound();
    return songs;
}

std::string stoppedAtBoundText(const std::string& shownName) {
    return "modplay: " + printableName(shownName) + " did not end; stopped after " +
           std::to_string(int(kDefaultRenderBound / 60)) + " minutes";
}

std::string keysText() {
    return "Keys: q quit (Ctrl-C too), n next file, p previous file, space pause,\n"
           "  left and right arrows: the previous and the next order,\n"
           "  down and up arrows: 5 seconds back and on, page down and up: 30 seconds,\n"
           "  < and >: the previous and the next subsong, + and -: volume,\n"
           "  1..9 and 0: mute or unmute channels 1..10, ! all heard, h or ?: these keys\n";
}

void playModule(const std::string& fileName, const std::string& shownName, PlayOptions& o) {
    platform::Machine& pc = platform::pc();
    previousExit = pc.dos.exitProc;
    pc.dos.exitProc = exitProcedure;
    startSong(fileName, o);
    const player::PlayerError error = player::playerError();
    if (!error.ok() || !playback::settings().playing) {
        std::fprintf(stderr, "modplay: %s: %s\n", printableName(shownName).c_str(),
                     loadFailure(error, fileName).c_str());
        pc.dos.halt(kFailed);
    }
    if (!player::loadWarning().empty())
        std::fprintf(stderr, "modplay: %s: warning: %s\n", printableName(shownName).c_str(),
                     player::loadWarning().c_str());
    warnOfAbsentChannels(shownName, o);
    if (o.render) {
        const ModuleNames names = readNames(fileName, player::currentModule().sourceFormat);
        o.render->setTags({names.title, names.tracker, std::filesystem::path(shownName).filename().string()});
    }
    if (o.progress) showHeading(fileName, shownName, o);
    if (o.progress && o.meters) startMeters();
    SongClock clock;
    if (!startAtPlace(shownName, o, clock)) pc.dos.halt(kFailed);
    double bound = o.seconds > 0 ? o.seconds : (o.rendering ? kDefaultRenderBound : 0);
    bool bounded = o.seconds > 0;  // by the options, not by the default bound of a render
    // --loop N: the song's length N + 1 times.
    if (o.loops > 0 && o.length > 0 && (o.seconds <= 0 || o.seconds > o.length * (o.loops + 1))) {
        bound = o.length * (o.loops + 1);
        bounded = true;
        if (o.render) o.render->limitSeconds(bound);
    }
    if (o.render != nullptr && o.render->wantsLength() && clock.known) declareLength(o, clock.base, bounded ? bound : 0);
    const int64_t step = o.rendering ? 50'000'000 : 20'000'000;
    int64_t lastShown = -1'000'000'000;
    int64_t last = pc.now();
    int code = kPlayed;
    for (;;) {
        pc.wait(step);
        // Paused time is not played time: the clock and --seconds stand still. Nor is the time
        // the program was stopped (Ctrl-Z): a wait that took far longer than asked was one.
        const int64_t now = pc.now();
        const int64_t passed = !o.rendering && now - last > step + kStoppedNanos ? step : now - last;
        if (!playback::playbackHeld()) {
            clock.played += passed;
            clock.totalPlayed += passed;
        }
        last = now;
        const double elapsed = double(clock.totalPlayed) / 1e9;
        if (o.progress && now - lastShown >= 200'000'000) {
            showProgress(shownName, clock.seconds(), o);
            lastShown = now;
        }
        // A render goes on until the card has played the song's last frame, or a write of it
        // has failed.
        if (o.render != nullptr ? o.render->complete() || o.render->failed() : playback::songStopped()) break;
        // A bounded render ends with its last frame, which comes after the card's lead-in.
        if (bound > 0 && elapsed >= bound && (o.render == nullptr || !bounded)) {
            endProgressLine();
            if (!bounded && o.render) o.render->stoppedAtBound();
            else if (!bounded) std::fprintf(stderr, "%s\n", stoppedAtBoundText(shownName).c_str());
            break;
        }
        if (o.rendering || !drivers::keyWaiting()) continue;
        lastShown = -1'000'000'000;  // the line shows what the key did at once
        if (const int ended = answerKey(drivers::readKey(), o, clock); ended >= 0) {
            code = ended;
            break;
        }
    }
    endProgressLine();
    pc.dos.halt(code);
}

}  // namespace modplay
