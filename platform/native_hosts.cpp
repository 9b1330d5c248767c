// The hosts of the native programs: the SDL window and audio device, or the headless run.
#include "platform/headless_host.h"
#include "platform/host_options.h"
#include "platform/sdl_host.h"

#include <cstdio>

namespace platform {

namespace {

// "WIDTHxHEIGHT" into its numbers; false when it is not that.
bool parseVideoSize(const std::string& text, int& width, int& height) {
    char x = 0, rest = 0;
    return std::sscanf(text.c_str(), "%d%c%d%c", &width, &x, &height, &rest) == 3 && (x == 'x' || x == 'X');
}

}  // namespace

std::unique_ptr<Host> makeHost(const HostOptions& o) {
    if (o.headless) {
        HeadlessHost::Options h;
        h.keys = parseKeyScript(o.keys);
        h.framesDir = o.framesDir;
        h.wavFile = o.wavFile;
        h.soundSink = o.soundSink;
        h.runSecondsAfterFirstKey = o.runSecondsAfterFirstKey;
        if (!o.videoFile.empty()) {
            h.video.file = o.videoFile;
            h.video.quality = o.videoQuality;
            if (!parseVideoSize(o.videoSize, h.video.width, h.video.height))
                throw HostStop("--video-size wants WIDTHxHEIGHT, as 1600x1200", 2);
            h.videoTailSeconds = o.videoTailSeconds;
        }
        return std::make_unique<HeadlessHost>(std::move(h));
    }
    if (!o.videoFile.empty()) throw HostStop("--video needs --headless", 2);
    SdlHost::Options s;
    s.fullscreen = o.fullscreen;
    s.scale = o.scale;
    s.window = o.window;
    return std::make_unique<SdlHost>(s);
}

}  // namespace platform
