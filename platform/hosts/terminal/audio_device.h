// The computer's audio device, through SDL's audio functions, pulling the sound card from the
// device's own thread. SDL is loaded when a device is first opened, not at the program's start:
// a program that plays nothing (or renders to a file) never loads it, nor the display libraries
// that Debian's SDL brings with it.
#pragma once

#include "platform/hosts/shared/audio_resampler.h"
#include "platform/machine/host.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class AudioDevice {
public:
    AudioDevice() = default;
    ~AudioDevice() { close(); }
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    // Opens the default device (SDL_AUDIODRIVER chooses another driver) and starts pulling
    // `source` from its thread. Empty on success, else why there is no sound.
    std::string open(SoundSource& source);
    // Stops pulling; returns when no pull runs.
    void close();
    bool isOpen() const { return device_ != 0; }

private:
    struct Library;
    static void callback(void* self, uint8_t* stream, int bytes);

    const Library* sdl_ = nullptr;
    uint32_t device_ = 0;
    SoundSource* source_ = nullptr;
    std::unique_ptr<AudioResampler> resampler_;
};

}  // namespace platform
