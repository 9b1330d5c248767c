// The functions the page calls, with C names and plain numbers: keys, the audio callback's
// pull and the counters a test reads. Everything the JavaScript side may call is here.
#include "web/web_api.h"

#include "platform/key_codes.h"
#include "platform/web_host.h"

#include <emscripten.h>

#include <cstdint>

namespace {

platform::WebHost* runningHost = nullptr;
platform::WebHost::Statistics lastStatistics;  // of the host that ran last

platform::WebHost::Statistics statistics() { return runningHost ? runningHost->statistics() : lastStatistics; }

}  // namespace

namespace webapi {

void setRunningHost(platform::WebHost* host) {
    if (runningHost) lastStatistics = runningHost->statistics();
    runningHost = host;
}

}  // namespace webapi

extern "C" {

// A typed character (its code, 1..126); false when no key of the keyboard types it.
EMSCRIPTEN_KEEPALIVE int skv_press_character(int c) {
    if (c <= 0 || c > 126) return 0;
    auto key = platform::keyForCharacter(char(c));
    if (key && runningHost) runningHost->pressKey(*key);
    return key.has_value();
}

// A key by its key-script name (enter, esc, f1, up...); false for an unknown name.
EMSCRIPTEN_KEEPALIVE int skv_press_named(const char* name) {
    auto key = platform::keyForName(name);
    if (key && runningHost) runningHost->pressKey(*key);
    return key.has_value();
}

// The audio callback: `frames` stereo frames of 16-bit samples at `rate` into `out`.
EMSCRIPTEN_KEEPALIVE void skv_render_audio(int16_t* out, int frames, int rate) {
    if (frames <= 0 || rate <= 0) return;
    if (runningHost) {
        runningHost->renderAudio(out, size_t(frames), uint32_t(rate));
    } else {
        for (int i = 0; i < frames * 2; ++i) out[i] = 0;
    }
}

EMSCRIPTEN_KEEPALIVE double skv_refreshes() { return double(statistics().refreshes); }
EMSCRIPTEN_KEEPALIVE double skv_sound_frames() { return double(statistics().soundFrames); }
EMSCRIPTEN_KEEPALIVE double skv_sound_hash() { return double(statistics().soundHash); }
EMSCRIPTEN_KEEPALIVE double skv_card_blocks() { return double(statistics().cardBlocks); }
EMSCRIPTEN_KEEPALIVE double skv_card_late_blocks() { return double(statistics().cardLateBlocks); }

}  // extern "C"
