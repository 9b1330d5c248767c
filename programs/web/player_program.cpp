#include "programs/web/player_program.h"

#include "platform/hosts/web/web_host.h"
#include "platform/machine/key_codes.h"
#include "platform/machine/machine.h"
#include "platform/machine/program_run.h"
#include "player/loading/load_driver.h"
#include "player/loading/module.h"
#include "player/playback/player_state.h"
#include "player/playback/sequencer.h"
#include "player/playback/song_length.h"
#include "player/playback/song_position.h"
#include "programs/common/machine_options.h"
#include "programs/modplay/module_info.h"
#include "programs/modplay/module_names.h"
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
            length_ = playback::dryRunSeconds(kRate, playback::kLongestSong);
        }
        player::releaseModule();
    });
    state_ = State::Idle;
    return loaded;
}

void PlayerProgram::playSong(const std::string& file) {
    modplay::PlayOptions play;
    placeSeconds_ = 0;
    state_ = State::Playing;
    const int code = runOnPage(false, [&] { modplay::playModule(file, file, play); });
    if (code != modplay::kPlayed && code != modplay::kQuit) error_ = "the song stopped with code " + std::to_string(code);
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
        if (!describe(request.file)) continue;
        if (request.render) renderSong(request.file);
        else playSong(request.file);
    }
}

std::string PlayerProgram::status() const {
    static const char* const names[] = {"idle", "loading", "playing", "rendering"};
    using modplay::jsonString;
    std::string s = "{\"state\":" + jsonString(names[int(state_)]) + ",\"file\":" + jsonString(file_) +
                    ",\"title\":" + jsonString(title_) + ",\"format\":" + jsonString(format_) +
                    ",\"length\":" + (length_ ? std::to_string(*length_) : "null") + ",\"error\":" + jsonString(error_) +
                    ",\"rendered\":" + jsonString(rendered_) + ",\"renders\":" + std::to_string(renders_);
    if ((state_ == State::Playing || state_ == State::Rendering) && platform::hasMachine()) {
        const playback::Player& p = playback::playerState();
        const double rate = std::max<double>(1, p.settings.mixingRate);
        double seconds = 0;
        if (rendering_) seconds = double(rendering_->framesWritten()) / rate;
        else if (p.song.firstRowFrame >= 0)
            seconds = placeSeconds_ + double(p.output.framesMixed - uint64_t(p.song.firstRowFrame)) / rate;
        else seconds = placeSeconds_;
        const int orders = player::moduleLoaded() ? player::currentModule().lastOrderIndex + 1 : 0;
        s += ",\"seconds\":" + std::to_string(seconds) + ",\"order\":" + std::to_string(p.song.order) +
             ",\"orders\":" + std::to_string(orders) + ",\"row\":" + std::to_string(p.song.row) +
             ",\"speed\":" + std::to_string(p.song.speed) + ",\"tempo\":" + std::to_string(p.song.tempo);
    }
    return s + "}";
}

}  // namespace webplayer
