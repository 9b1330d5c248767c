#include "programs/show/show_options.h"

#include "intro/intro_sequence.h"
#include "platform/capture/common/recording_progress.h"
#include "platform/capture/frames/frame_recording.h"
#include "platform/capture/picture/psf_font.h"
#include "platform/capture/picture/screen_picture.h"
#include "platform/capture/sound/wav_recording.h"
#include "platform/capture/video/video_recording.h"
#include "platform/hosts/headless/headless_host.h"
#include "platform/hosts/sdl/sdl_host.h"
#include "platform/machine/timeline.h"
#include "programs/common/number_options.h"

#include <algorithm>
#include <stdexcept>

namespace show {

namespace {

constexpr int64_t kSmallestVideoSide = 16, kLargestVideoSide = 8192;

// "WIDTHxHEIGHT", each an even whole number from 16 to 8192; else why not.
std::string readVideoSize(const std::string& text, int& width, int& height) {
    const std::string wanted = "'" + text + "' is not WIDTHxHEIGHT in even whole numbers from 16 to 8192 (as 1600x1200)";
    const size_t x = text.find_first_of("xX");
    if (x == std::string::npos) return wanted;
    int64_t w = 0, h = 0;
    if (!programs::readWholeNumber(text.substr(0, x), kSmallestVideoSide, kLargestVideoSide, w).empty() ||
        !programs::readWholeNumber(text.substr(x + 1), kSmallestVideoSide, kLargestVideoSide, h).empty() || w % 2 ||
        h % 2)
        return wanted;
    width = int(w);
    height = int(h);
    return {};
}

// The machine's time at which a recording of the show is complete: its run from the first
// scripted key (the prompt's answer), cut by a second key, and the video's tail. 0 when not known.
int64_t recordingEnd(const std::vector<platform::ScriptedKey>& keys, const ShowOptions& o) {
    if (keys.empty()) return 0;
    int64_t end = keys.front().when + int64_t(intro::kShowSeconds * 1e9);
    if (keys.size() > 1) end = std::min(end, keys[1].when);
    if (!o.videoFile.empty()) end += int64_t(o.videoTailSeconds * 1e9);
    return end;
}

std::shared_ptr<platform::ScreenPicture> screenPicture() {
    std::filesystem::path font = platform::findConsoleFont();
    if (font.empty())
        throw platform::HostStop("no 8x16 console font for the text screen: install console-setup-linux or kbd", 1);
    return std::make_shared<platform::ScreenPicture>(font);
}

std::unique_ptr<platform::Host> makeHeadlessHost(const ShowOptions& o) {
    platform::HeadlessHost::Options h;
    h.keys = o.keys;
    // "--wav -" is a WAV stream on standard output: the text screen keeps off it.
    h.echoText = o.wavFile != "-";
    const bool picture = !o.framesDir.empty() || !o.videoFile.empty();
    std::shared_ptr<platform::ScreenPicture> screen = picture ? screenPicture() : nullptr;
    auto progress = picture ? std::make_shared<platform::RecordingProgress>(recordingEnd(h.keys, o)) : nullptr;
    if (!o.framesDir.empty())
        h.recorders.push_back(std::make_shared<platform::FrameRecording>(o.framesDir, screen, progress));
    if (!o.videoFile.empty()) {
        platform::VideoSettings video;
        video.file = o.videoFile;
        video.quality = o.videoQuality;
        video.width = o.videoWidth;
        video.height = o.videoHeight;
        h.recorders.push_back(std::make_shared<platform::VideoRecording>(video, o.videoTailSeconds, screen, progress));
    }
    if (!o.wavFile.empty()) h.recorders.push_back(std::make_shared<platform::WavRecording>(o.wavFile));
    // Last, so that it shows 100 % only when the others have finished.
    if (progress && progress->shown()) h.recorders.push_back(progress);
    return std::make_unique<platform::HeadlessHost>(std::move(h));
}

}  // namespace

void addShowOptions(CLI::App& app, ShowOptions& o) {
    const std::string group = "Host";
    app.add_flag("--headless", o.headless,
                 "Run without window or sound device, in virtual time, as fast as the CPU allows")
        ->group(group);
    app.add_option_function<std::string>(
           "--keys",
           [&o](const std::string& script) {
               try {
                   o.keys = platform::parseKeyScript(script);
               } catch (const std::invalid_argument& e) {
                   throw CLI::ValidationError("--keys", e.what());
               }
           },
           "Headless: key script, a comma list of KEY@SECONDS (KEY is a character or a name: "
           "space, enter, esc, tab, backspace, f1..f10, up, down, left, right; SECONDS as 1.5)")
        ->option_text("SCRIPT")
        ->group(group);
    app.add_option("--frames", o.framesDir, "Headless: write every displayed frame as a PNG into this folder")
        ->group(group);
    app.add_option("--wav", o.wavFile, "Headless: write the sound card's output to this WAV file")->group(group);
    app.add_option("--data", o.machine.dataDir, "Folder holding the data files (default: the installed data folder)")
        ->group(group);
    app.add_flag("--fullscreen", o.fullscreen, "Start the window in full screen (F11 or Alt+Enter toggles)")
        ->group(group);
    programs::addWholeNumberOption(app, "--scale", o.scale, 1, 8, "Window size as a multiple of 320x240, 1 to 8 (default 3)")
        ->group(group);
    app.add_flag("--v86", o.machine.v86, "Run as under a protected-mode monitor (virtual 8086 mode)")->group(group);
    programs::addMachineOptions(app, o.machine, {"none", "sb2", "sbpro", "sb16"});
    app.add_option("--video", o.videoFile,
                   "Headless: write picture and sound as one video file; the extension picks the format: "
                   ".mp4 (H.264, AAC), .webm (VP9, Opus), .mkv (lossless FFV1, FLAC)");
    programs::addWholeNumberOption(app, "--video-quality", o.videoQuality, 0, 63,
                                   "Video quality as a constant rate factor, 0 to 63, lower is better (default: "
                                   "H.264 18, VP9 24; FFV1 is lossless)");
    app.add_option_function<std::string>(
           "--video-size",
           [&o](const std::string& text) {
               if (std::string why = readVideoSize(text, o.videoWidth, o.videoHeight); !why.empty())
                   throw CLI::ValidationError("--video-size", why);
           },
           "Video frame size WIDTHxHEIGHT, even numbers from 16 to 8192 (default 1600x1200)")
        ->option_text("WxH");
    programs::addDecimalOption(app, "--video-tail", o.videoTailSeconds, 0, 600,
                               "Seconds the end message stays in the video after the program ends, 0 to 600 "
                               "(default 3)");
}

std::string optionsApart(const CLI::App& app, const ShowOptions& o) {
    for (const char* name : {"--keys", "--frames", "--wav", "--video"})
        if (app.count(name) > 0 && !o.headless) return std::string(name) + " needs --headless";
    for (const char* name : {"--video-quality", "--video-size", "--video-tail"})
        if (app.count(name) > 0 && o.videoFile.empty()) return std::string(name) + " needs --video";
    return {};
}

std::unique_ptr<platform::Host> makeShowHost(const ShowOptions& o) {
    if (o.headless) return makeHeadlessHost(o);
    platform::SdlHost::Options s;
    s.title = "SKV intro";
    s.fullscreen = o.fullscreen;
    s.scale = o.scale;
    return std::make_unique<platform::SdlHost>(s);
}

}  // namespace show
