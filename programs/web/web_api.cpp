// The functions the page calls, with C names and plain numbers: keys, the sound output's
// pull, the counters a test reads and the player page's requests. Everything the JavaScript
// side may call is here.
#include "programs/web/web_api.h"

#include "platform/hosts/web/web_host.h"
#include "platform/machine/key_codes.h"

#include <emscripten.h>

#include <cstdint>

namespace {

using platform::WebHost;

webapi::PlayerPage* playerPage = nullptr;

WebHost::Statistics statistics() {
    return WebHost::running() ? WebHost::running()->statistics() : WebHost::lastStatistics();
}

}  // namespace

namespace webapi {

void setPlayerPage(PlayerPage* page) { playerPage = page; }

}  // namespace webapi

extern "C" {

// A typed character (its code, 1..126); false when no key of the keyboard types it.
EMSCRIPTEN_KEEPALIVE int skv_press_character(int c) {
    if (c <= 0 || c > 126) return 0;
    auto key = platform::keyForCharacter(char(c));
    if (key && WebHost::running()) WebHost::running()->pressKey(*key);
    return key.has_value();
}

// A key by its key-script name (enter, esc, f1, up...); false for an unknown name.
EMSCRIPTEN_KEEPALIVE int skv_press_named(const char* name) {
    auto key = platform::keyForName(name);
    if (key && WebHost::running()) WebHost::running()->pressKey(*key);
    return key.has_value();
}

// The page's pull of the card for its sound output: `frames` stereo frames of 16-bit samples
// at `rate` into `out`.
EMSCRIPTEN_KEEPALIVE void skv_render_audio(int16_t* out, int frames, int rate) {
    if (frames <= 0 || rate <= 0) return;
    if (WebHost::running()) {
        WebHost::running()->renderAudio(out, size_t(frames), uint32_t(rate));
    } else {
        for (int i = 0; i < frames * 2; ++i) out[i] = 0;
    }
}

EMSCRIPTEN_KEEPALIVE double skv_refreshes() { return double(statistics().refreshes); }
EMSCRIPTEN_KEEPALIVE double skv_sound_frames() { return double(statistics().soundFrames); }
EMSCRIPTEN_KEEPALIVE double skv_sound_hash() { return double(statistics().soundHash); }
EMSCRIPTEN_KEEPALIVE double skv_card_blocks() { return double(statistics().cardBlocks); }
EMSCRIPTEN_KEEPALIVE double skv_card_late_blocks() { return double(statistics().cardLateBlocks); }

// The player page: requests by file name in the module folder and changes to the playing
// song; the status and a pattern's rows as JSON (each text stays valid until the next call
// of its function), and the channel taps.
EMSCRIPTEN_KEEPALIVE void skv_player_play(const char* file) {
    if (playerPage) playerPage->play(file);
}
EMSCRIPTEN_KEEPALIVE void skv_player_render(const char* file) {
    if (playerPage) playerPage->render(file);
}
EMSCRIPTEN_KEEPALIVE void skv_player_stop() {
    if (playerPage) playerPage->stop();
}
EMSCRIPTEN_KEEPALIVE void skv_player_seek(int order) {
    if (playerPage) playerPage->seek(order);
}
// 0 placed, 1 nothing plays, 2 before the start, 3 past the song's end.
EMSCRIPTEN_KEEPALIVE int skv_player_seek_time(double seconds) {
    return int(playerPage ? playerPage->seekTime(seconds) : webapi::SeekResult::NotPlaying);
}
EMSCRIPTEN_KEEPALIVE void skv_player_pause(int paused) {
    if (playerPage) playerPage->pause(paused != 0);
}
EMSCRIPTEN_KEEPALIVE void skv_player_volume(int volume) {
    if (playerPage) playerPage->setVolume(volume);
}
EMSCRIPTEN_KEEPALIVE void skv_player_loop(int loop) {
    if (playerPage) playerPage->setLoop(loop != 0);
}
EMSCRIPTEN_KEEPALIVE void skv_player_mute(int mask) {
    if (playerPage) playerPage->setMuted(uint32_t(mask));
}
EMSCRIPTEN_KEEPALIVE const char* skv_player_status() {
    static std::string text;
    text = playerPage ? playerPage->status() : "{}";
    return text.c_str();
}
EMSCRIPTEN_KEEPALIVE const char* skv_player_pattern(int order) {
    static std::string text;
    text = playerPage ? playerPage->pattern(order) : "{}";
    return text.c_str();
}
EMSCRIPTEN_KEEPALIVE const int16_t* skv_player_taps() { return playerPage ? playerPage->taps() : nullptr; }

}  // extern "C"
