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

#include <algorithm>
#include <cstdio>

namespace show {

namespace {

// "WIDTHxHEIGHT" into its numbers; false when it is not that.
bool parseVideoSize(const std::string& text, int& width, int& height) {
    char x = 0, rest = 0;
    return std::sscanf(text.c_str(), "%d%c%d%c", &width, &x, &height, &rest) == 3 && (x == 'x' || x == 'X');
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
    h.keys = platform::parseKeyScript(o.keys);
    const bool picture = !o.framesDir.empty() || !o.videoFile.empty();
    std::shared_ptr<platform::ScreenPicture> screen = picture ? screenPicture() : nullptr;
    auto progress = picture ? std::make_shared<platform::RecordingProgress>(recordingEnd(h.keys, o)) : nullptr;
    if (!o.framesDir.empty())
        h.recorders.push_back(std::make_shared<platform::FrameRecording>(o.framesDir, screen, progress));
    if (!o.videoFile.empty()) {
        platform::VideoSettings video;
        video.file = o.videoFile;
        video.quality = o.videoQuality;
        if (!parseVideoSize(o.videoSize, video.width, video.height))
            throw platform::HostStop("--video-size wants WIDTHxHEIGHT, as 1600x1200", 2);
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
    app.add_option("--keys", o.keys,
                   "Headless: key script, a comma list of KEY@SECONDS (KEY is a character or a name: "
                   "space, enter, esc, tab, backspace, f1..f10, up, down, left, right)")
        ->group(group);
    app.add_option("--frames", o.framesDir, "Headless: write every displayed frame as a PNG into this folder")
        ->group(group);
    app.add_option("--wav", o.wavFile, "Headless: write the sound card's output to this WAV file")->group(group);
    app.add_option("--data", o.machine.dataDir, "Folder holding the data files (default: the installed data folder)")
        ->group(group);
    app.add_flag("--fullscreen", o.fullscreen, "Start the window in full screen (F11 or Alt+Enter toggles)")
        ->group(group);
    app.add_option("--scale", o.scale, "Window size as a multiple of 320x240")->check(CLI::Range(1, 8))->group(group);
    app.add_flag("--v86", o.machine.v86, "Run as under a protected-mode monitor (virtual 8086 mode)")->group(group);
    programs::addMachineOptions(app, o.machine, {"none", "sb2", "sbpro", "sb16"});
    app.add_option("--video", o.videoFile,
                   "Headless: write picture and sound as one video file; the extension picks the format: "
                   ".mp4 (H.264, AAC), .webm (VP9, Opus), .mkv (lossless FFV1, FLAC)");
    app.add_option("--video-quality", o.videoQuality,
                   "Video quality as a constant rate factor, lower is better (default: H.264 18, VP9 24; "
                   "FFV1 is lossless)")
        ->check(CLI::Range(0, 63));
    app.add_option("--video-size", o.videoSize, "Video frame size WIDTHxHEIGHT, even numbers (default 1600x1200)");
    app.add_option("--video-tail", o.videoTailSeconds,
                   "Seconds the end message stays in the video after the program ends (default 3)")
        ->check(CLI::Range(0.0, 600.0));
}

std::unique_ptr<platform::Host> makeShowHost(const ShowOptions& o) {
    if (o.headless) return makeHeadlessHost(o);
    if (!o.videoFile.empty()) throw platform::HostStop("--video needs --headless", 2);
    platform::SdlHost::Options s;
    s.title = "SKV intro";
    s.fullscreen = o.fullscreen;
    s.scale = o.scale;
    return std::make_unique<platform::SdlHost>(s);
}

}  // namespace show
