#include "platform/hosts/sdl/sdl_host.h"

#include "platform/machine/key_codes.h"
#include "platform/machine/machine.h"

#include <SDL.h>

#include <string>

namespace platform {

SdlHost::SdlHost(Options options) : options_(std::move(options)), fullscreen_(options_.fullscreen) {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::string why = SDL_GetError();
        throw HostStop("no display to open a window on (" + why + "); use --headless to run without one", 1);
    }
    // Without a display SDL falls back to drivers that show nothing; unless one was asked
    // for by name, that is no display.
    std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    const char* wanted = SDL_getenv("SDL_VIDEODRIVER");
    if ((driver == "offscreen" || driver == "dummy") && !(wanted && driver == wanted)) {
        SDL_Quit();
        throw HostStop("no display to open a window on; use --headless to run without one", 1);
    }
}

SdlHost::~SdlHost() {
    detachSound();
    closeWindow();
    SDL_Quit();
}

void SdlHost::openWindow() {
    if (window_) return;
    int w = 320 * options_.scale, h = 240 * options_.scale;
    Uint32 flags = SDL_WINDOW_RESIZABLE | (fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    window_ = SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
    if (!window_) throw HostStop(std::string("cannot open a window (") + SDL_GetError() + "); use --headless", 1);
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) throw HostStop(std::string("cannot draw in the window (") + SDL_GetError() + ")", 1);
    // VGA pixels are taller than wide: 320x200 fills a 4:3 screen.
    SDL_RenderSetLogicalSize(renderer_, 320 * 3, 240 * 3);
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 320, 200);
    SDL_ShowCursor(SDL_DISABLE);
    SDL_StartTextInput();
}

void SdlHost::closeWindow() {
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
}

void SdlHost::videoModeSet(uint8_t mode) {
    if (mode == video_mode::kGraphics) {
        openWindow();
        present();
    } else {
        closeWindow();
    }
}

void SdlHost::toggleFullscreen() {
    fullscreen_ = !fullscreen_;
    if (window_) SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void SdlHost::present() {
    if (!window_ || !machine_) return;
    uint8_t indices[320 * 200];
    machine_->vga.scanOut(indices);
    const auto& dac = machine_->vga.dac().colours();
    uint32_t lut[256];
    for (int i = 0; i < 256; ++i) {
        auto c8 = [&](int k) { return uint32_t((dac[i * 3 + k] & 63) * 255 / 63); };
        lut[i] = 0xFF000000u | (c8(0) << 16) | (c8(1) << 8) | c8(2);
    }
    for (int i = 0; i < 320 * 200; ++i) pixels_[i] = lut[indices[i]];
    SDL_UpdateTexture(texture_, nullptr, pixels_.data(), 320 * 4);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
}

void SdlHost::refresh(int64_t) { present(); }

void SdlHost::handleKey(const SDL_KeyboardEvent& e) {
    SDL_Keycode k = e.keysym.sym;
    bool alt = e.keysym.mod & KMOD_ALT;
    if (k == SDLK_F11 || (alt && (k == SDLK_RETURN || k == SDLK_KP_ENTER))) {
        if (!e.repeat) toggleFullscreen();
        return;
    }
    // Keys with a character arrive as text input; these have none or are control keys.
    const char* name = nullptr;
    switch (k) {
    case SDLK_RETURN: case SDLK_KP_ENTER: name = "enter"; break;
    case SDLK_ESCAPE: name = "esc"; break;
    case SDLK_BACKSPACE: name = "backspace"; break;
    case SDLK_TAB: name = "tab"; break;
    case SDLK_UP: name = "up"; break;
    case SDLK_DOWN: name = "down"; break;
    case SDLK_LEFT: name = "left"; break;
    case SDLK_RIGHT: name = "right"; break;
    case SDLK_HOME: name = "home"; break;
    case SDLK_END: name = "end"; break;
    case SDLK_PAGEUP: name = "pgup"; break;
    case SDLK_PAGEDOWN: name = "pgdn"; break;
    case SDLK_INSERT: name = "ins"; break;
    case SDLK_DELETE: name = "del"; break;
    default:
        if (k >= SDLK_F1 && k <= SDLK_F10) {
            machine_->keyboard.push(extendedKey(uint8_t(kScanF1 + (k - SDLK_F1))));
            return;
        }
        break;
    }
    if (name) machine_->keyboard.push(*keyForName(name));
}

void SdlHost::pollEvents() {
    if (!pollDue()) return;
    pollTerminal();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT: machine_->requestQuit(0); break;
        case SDL_KEYDOWN: handleKey(e.key); break;
        case SDL_TEXTINPUT:
            for (const char* p = e.text.text; *p; ++p) {
                if (auto key = keyForCharacter(*p)) machine_->keyboard.push(*key);
            }
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) present();
            break;
        default: break;
        }
    }
}

OutputsEnd SdlHost::programEnded(int exitCode) {
    closeWindow();
    return TerminalHost::programEnded(exitCode);
}

}  // namespace platform
