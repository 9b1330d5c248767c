#include "programs/web/player_program.h"

#include "platform/hosts/web/web_host.h"
#include "platform/machine/key_codes.h"
#include "platform/machine/machine.h"
#include "platform/machine/program_run.h"
#include "player/loading/load_driver.h"
#include "player/loading/module.h"
#include "player/playback/player_control.h"
#include "player/playback/player_state.h"
#include "player/playback/sequencer.h"
#include "player/playback/song_length.h"
#include "player/playback/song_position.h"
#include "programs/common/machine_options.h"
#include "programs/modplay/module_info.h"
#include "programs/modplay/module_names.h"
#include "programs/modplay/pattern_text.h"
#include "programs/modplay/playback_session.h"

#include <emscripten.h>

#include <algorithm>
#include <filesystem>
#include <functional>

namespace webplayer {

namespace {

constexpr uint32_t kRate = 44100;        // modplay's default mixing rate
constexpr unsigned kRequestPollMillis = 50;

// Runs `program` on a fresh machine on a web host of its own (no picture), the modules' folder
// its data directory; in virtual time the card's output goes to `soundSink`.
int runOnPage(bool virtualTime, const std::function<void()>& program,
              std::function<void(const int16_t*, size_t, platform::SoundFormat)> soundSink = nullptr) {
    platform::WebHost::Options w;
    w.virtualTime = virtualTime;
    w.soundSink = std::move(soundSink);
    try {
        platform::WebHost host(std::move(w));
        return platform::runProgram(host, programs::machineConfig({}, PlayerProgram::kModuleFolder), "player",
                                    program);
    } catch (const platform::HostStop& stop) {
        return stop.exitCode;
    }
}


}  // namespace

void PlayerProgram::play(const std::string& file) {
    pending_ = Request{file, false};
    stop();
}

void PlayerProgram::render(const std::string& file) {
    pending_ = Request{file, true};
    stop();
}

void PlayerProgram::stop() {
    // modplay's key for quitting; a render runs to its end.
    if (state_ == State::Playing && platform::WebHost::running())
        platform::WebHost::running()->pressKey(*platform::keyForCharacter('q'));
}

void PlayerProgram::seek(int order) {
    if (state_ != State::Playing || !platform::hasMachine()) return;
    // modplay's own seek, as its arrow keys seek: the main line is suspended at a wait of the
    // playing session meanwhile.
    const playback::SongPlace place = playback::seekToOrder(std::clamp(order, 0, 255));
    if (place.placed) placeSeconds_ = place.seconds.value_or(0);
}

webapi::SeekResult PlayerProgram::seekTime(double seconds) {
    using webapi::SeekResult;
    if (!songPlaying()) return SeekResult::NotPlaying;
    if (!(seconds >= 0)) return SeekResult::BeforeStart;
    // No row starts after the last one: a seek there would end the song.
    if (length_ && seconds > lastRowSeconds_) return SeekResult::PastEnd;
    const playback::SongPlace place = playback::seekToTime(seconds);
    if (!place.placed) return SeekResult::PastEnd;
    placeSeconds_ = place.seconds.value_or(seconds);
    return SeekResult::Placed;
}

void PlayerProgram::pause(bool paused) {
    if (songPlaying()) playback::holdPlayback(paused);
}

void PlayerProgram::setVolume(int volume) {
    volume_ = std::clamp(volume, 0, 64);
    if (!songPlaying()) return;
    platform::InterruptsOff off(platform::pc().cpu);
    playback::setMasterVolume(uint8_t(volume_));
}

void PlayerProgram::setLoop(bool loop) {
    loop_ = loop;
    if (!songPlaying()) return;
    platform::InterruptsOff off(platform::pc().cpu);
    playback::setEndMode(loop ? playback::end_mode::kLoop : playback::end_mode::kOnce);
}

void PlayerProgram::setMuted(uint32_t mask) {
    muted_ = mask;
    if (songPlaying()) playback::setMutedChannels(mask);
}

bool PlayerProgram::songPlaying() const {
    return state_ == State::Playing && platform::hasMachine() && player::moduleLoaded();
}

bool PlayerProgram::describe(const std::string& file) {
    state_ = State::Loading;
    file_ = file;
    title_.clear();
    format_.clear();
    error_.clear();
    length_.reset();
    bool loaded = false;
    runOnPage(true, [&] {
        player::loadModule(file, player::kLoadOnly);
        const player::PlayerError error = player::playerError();
        if (!error.ok() || !player::moduleLoaded()) {
            error_ = modplay::loadFailure(error, file);
        } else {
            loaded = true;
            const player::SourceFormat format = player::currentModule().sourceFormat;
            format_ = modplay::formatName(format);
            title_ = modplay::readNames(file, format).title;
            double lastRow = 0;
            const playback::DryRun run = playback::runSequencer(kRate, playback::kLongestSong, [&](const playback::RowStart& r) {
                lastRow = r.seconds;
                return false;
            });
            if (run.ended) {
                length_ = run.seconds;
                lastRowSeconds_ = lastRow;
            }
        }
        player::releaseModule();
    });
    state_ = State::Idle;
    return loaded;
}

void PlayerProgram::playSong(const std::string& file) {
    modplay::PlayOptions play;
    play.volume = uint8_t(volume_);
    play.loops = loop_ ? modplay::kLoopForever : 0;
    play.muted = muted_;
    placeSeconds_ = 0;
    state_ = State::Playing;
    const int code = runOnPage(false, [&] {
        // The page's meters and scopes read what each channel mixed.
        playback::playerState().taps.enable(true);
        modplay::playModule(file, file, play);
    });
    if (code == modplay::kPlayed) ++songsEnded_;
    else if (code != modplay::kQuit) error_ = "the song stopped with code " + std::to_string(code);
    state_ = State::Idle;
}

void PlayerProgram::renderSong(const std::string& file) {
    std::error_code ec;
    std::filesystem::create_directories(kRenderFolder, ec);
    const std::string target = std::string(kRenderFolder) + "/" + std::filesystem::path(file).stem().string() + ".wav";
    modplay::SongRender render;
    if (std::string error = render.open(target, true, platform::SoundFileFormat::Wav); !error.empty()) {
        error_ = error;
        return;
    }
    auto sink = [&render](const int16_t* samples, size_t frames, platform::SoundFormat format) {
        render.played(samples, frames, format);
    };
    modplay::PlayOptions play;
    play.rendering = true;
    play.render = &render;
    state_ = State::Rendering;
    rendering_ = &render;
    const int code = runOnPage(true, [&] { modplay::playModule(file, file, play); }, sink);
    rendering_ = nullptr;
    state_ = State::Idle;
    if (std::string error = render.finish(code == modplay::kPlayed); !error.empty()) {
        error_ = error;
        return;
    }
    if (code != modplay::kPlayed) {
        error_ = "the render stopped with code " + std::to_string(code);
        return;
    }
    rendered_ = target;
    ++renders_;
}

void PlayerProgram::run() {
    for (;;) {
        while (!pending_) emscripten_sleep(kRequestPollMillis);
        const Request request = *pending_;
        pending_.reset();
        ++requests_;
        if (!describe(request.file)) continue;
        if (request.render) renderSong(request.file);
        else playSong(request.file);
    }
}

std::string PlayerProgram::status() const {
    static const char* const names[] = {"idle", "loading", "playing", "rendering"};
    using modplay::jsonString;
    // A song asked for is still loading until its Module is there: the page shows no fields of
    // a song not yet loaded (its channels would read 0).
    const bool busy = state_ == State::Playing || state_ == State::Rendering;
    const bool songThere = platform::hasMachine() && player::moduleLoaded();
    const char* const name = busy && !songThere ? "loading" : names[int(state_)];
    std::string s = "{\"state\":" + jsonString(name) + ",\"file\":" + jsonString(file_) +
                    ",\"title\":" + jsonString(title_) + ",\"format\":" + jsonString(format_) +
                    ",\"length\":" + (length_ ? std::to_string(*length_) : "null") + ",\"error\":" + jsonString(error_) +
                    ",\"rendered\":" + jsonString(rendered_) + ",\"renders\":" + std::to_string(renders_) +
                    ",\"requests\":" + std::to_string(requests_) + ",\"songsEnded\":" + std::to_string(songsEnded_) +
                    ",\"volume\":" + std::to_string(volume_) + ",\"loop\":" + (loop_ ? "true" : "false") +
                    ",\"muted\":" + std::to_string(muted_);
    if (busy && songThere) {
        const playback::Player& p = playback::playerState();
        const double rate = std::max<double>(1, p.settings.mixingRate);
        double seconds = 0;
        if (rendering_) seconds = double(rendering_->framesWritten()) / rate;
        else if (p.song.firstRowFrame >= 0)
            seconds = placeSeconds_ + double(p.output.framesMixed - uint64_t(p.song.firstRowFrame)) / rate;
        else seconds = placeSeconds_;
        const int orders = player::currentModule().lastOrderIndex + 1;
        const int channels = player::currentModule().lastChannel + 1;
        const std::optional<int> pattern = modplay::orderPattern(p.song.order);
        s += ",\"seconds\":" + std::to_string(seconds) + ",\"order\":" + std::to_string(p.song.order) +
             ",\"orders\":" + std::to_string(orders) +
             ",\"pattern\":" + (pattern ? std::to_string(*pattern) : std::string("null")) +
             ",\"row\":" + std::to_string(p.song.row) + ",\"speed\":" + std::to_string(p.song.speed) +
             ",\"tempo\":" + std::to_string(p.song.tempo) + ",\"channels\":" + std::to_string(channels) +
             ",\"paused\":" + (playback::playbackHeld() ? "true" : "false");
    }
    return s + "}";
}

std::string PlayerProgram::pattern(int order) const {
    if (!songPlaying()) return "{}";
    const std::optional<int> number = modplay::orderPattern(order);
    if (!number) return "{}";
    return "{\"order\":" + std::to_string(order) + ",\"pattern\":" + std::to_string(*number) +
           ",\"rows\":" + modplay::orderRowsJson(order) + "}";
}

const int16_t* PlayerProgram::taps() {
    using namespace playback;
    taps_[0] = 0;
    if (state_ != State::Playing || !platform::hasMachine()) return taps_.data();
    playerState().taps.read(reading_);
    taps_[0] = int16_t(reading_.channels);
    taps_[1] = int16_t(uint16_t(reading_.points));
    int16_t* level = taps_.data() + 2;
    int16_t* left = level + kTapChannels;
    int16_t* right = left + kTapChannels * kTapPoints;
    for (int ch = 0; ch < kTapChannels; ++ch) {
        level[ch] = int16_t(reading_.level[ch]);
        std::copy(reading_.left[ch].begin(), reading_.left[ch].end(), left + ch * kTapPoints);
        std::copy(reading_.right[ch].begin(), reading_.right[ch].end(), right + ch * kTapPoints);
    }
    return taps_.data();
}

}  // namespace webplayer
