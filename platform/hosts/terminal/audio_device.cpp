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

// alsa-lib's error handler type (snd_lib_error_handler_t), declared here so that the program
// needs neither alsa-lib's headers nor the library itself.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int error, const char* format, ...);

extern "C" void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

// SDL's ALSA backend lets alsa-lib print its own lines ("ALSA lib pcm.c:...: Unknown PCM
// default") before SDL says the device cannot open; the program says that in its own words, so
// alsa-lib's go nowhere. The library is loaded here first and kept, and the SDL backend's load
// of it later finds the same one, with this handler in place.
void silenceAlsa() {
    static const bool done = [] {
        void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!alsa) return false;
        using SetHandler = int (*)(AlsaErrorHandler);
        auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
        if (set) set(quietAlsa);
        return set != nullptr;
    }();
    (void)done;
}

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
    silenceAlsa();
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
