#include "platform/hosts/terminal/audio_device.h"

#include <SDL.h>
#include <dlfcn.h>

#include <string>
#include <type_traits>

namespace platform {

namespace {

constexpr int kAudioRate = 44100;
// Per callback: about 12 ms, so that a callback holds about one of the card's blocks and a
// handler the main line had to take has the time of a block to finish.
constexpr Uint16 kAudioFrames = 512;

}  // namespace

// The SDL functions the device needs, from the library loaded at first use (or from the one
// the program is linked with, which dlopen then finds already loaded).
struct AudioDevice::Library {
    decltype(&SDL_InitSubSystem) initSubSystem = nullptr;
    decltype(&SDL_QuitSubSystem) quitSubSystem = nullptr;
    decltype(&SDL_GetError) getError = nullptr;
    decltype(&SDL_OpenAudioDevice) openAudioDevice = nullptr;
    decltype(&SDL_PauseAudioDevice) pauseAudioDevice = nullptr;
    decltype(&SDL_CloseAudioDevice) closeAudioDevice = nullptr;
    std::string error;

    Library() {
        void* handle = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = dlerror();
            error = std::string("SDL2 cannot be loaded: ") + (why ? why : "unknown error");
            return;
        }
        // Held for the process's life: SDL's threads may outlive any one device.
        auto find = [&](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(handle, name));
            if (!function && error.empty()) error = std::string("SDL2 has no ") + name;
        };
        find(initSubSystem, "SDL_InitSubSystem");
        find(quitSubSystem, "SDL_QuitSubSystem");
        find(getError, "SDL_GetError");
        find(openAudioDevice, "SDL_OpenAudioDevice");
        find(pauseAudioDevice, "SDL_PauseAudioDevice");
        find(closeAudioDevice, "SDL_CloseAudioDevice");
    }
};

std::string AudioDevice::open(SoundSource& source) {
    close();
    static const Library library;
    if (!library.error.empty()) return library.error;
    sdl_ = &library;
    if (sdl_->initSubSystem(SDL_INIT_AUDIO) != 0) return sdl_->getError();
    SDL_AudioSpec want{}, have{};
    want.freq = kAudioRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = kAudioFrames;
    want.callback = callback;
    want.userdata = this;
    source_ = &source;
    device_ = sdl_->openAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device_ == 0) {
        std::string why = sdl_->getError();
        source_ = nullptr;
        sdl_->quitSubSystem(SDL_INIT_AUDIO);
        return why;
    }
    resampler_ = std::make_unique<AudioResampler>(uint32_t(have.freq));
    sdl_->pauseAudioDevice(device_, 0);
    return "";
}

void AudioDevice::close() {
    if (device_ == 0) return;
    sdl_->closeAudioDevice(device_);  // returns once the callback has finished
    device_ = 0;
    source_ = nullptr;
    sdl_->quitSubSystem(SDL_INIT_AUDIO);
}

void AudioDevice::callback(void* self, uint8_t* stream, int bytes) {
    auto* device = static_cast<AudioDevice*>(self);
    device->resampler_->render(*device->source_, reinterpret_cast<int16_t*>(stream), size_t(bytes) / 4);
}

}  // namespace platform
