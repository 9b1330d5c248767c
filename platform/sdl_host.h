// The real-time backend: the machine's clock is the host's clock, the picture is shown in an
// SDL window at 4:3 while the display is in graphics mode, keys come from the window and the
// terminal, the text screen is the terminal, and the sound card plays through the SDL audio
// device, whose callback pulls the card (and so delivers the card's interrupt).
#pragma once

#include "platform/audio_resampler.h"
#include "platform/host.h"
#include "platform/terminal.h"

#include <SDL.h>

#include <array>
#include <chrono>
#include <memory>
#include <cstdint>

namespace platform {

class SdlHost : public Host {
public:
    struct Options {
        bool fullscreen = false;
        int scale = 3;
        bool window = true;  // false: sound and terminal only, no display needed
    };

    // Throws HostStop when a window is wanted and SDL finds no display.
    explicit SdlHost(Options options);
    ~SdlHost() override;

    void attach(Machine& machine) override { machine_ = &machine; }
    bool realTime() const override { return true; }
    int64_t clock() override;
    void sleepFor(int64_t nanos) override;
    void pollEvents() override;
    void idleForKey() override;
    void refresh(int64_t when) override;
    void videoModeSet(uint8_t mode) override;
    void programEnded(int exitCode) override;
    void textCleared() override { terminal_.clear(); }
    void textWritten(char c, uint8_t attribute) override { terminal_.write(c, attribute); }
    bool attachSound(SoundSource& source) override;
    void detachSound() override;

private:
    void openWindow();
    void closeWindow();
    void toggleFullscreen();
    void handleKey(const SDL_KeyboardEvent& e);
    void present();
    static void audioCallback(void* self, Uint8* stream, int bytes);

    Options options_;
    Machine* machine_ = nullptr;
    Terminal terminal_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    std::chrono::steady_clock::time_point start_;
    int64_t lastPoll_ = -1'000'000'000;
    bool fullscreen_ = false;
    std::array<uint32_t, 320 * 200> pixels_{};
    SDL_AudioDeviceID audio_ = 0;
    SoundSource* sound_ = nullptr;
    std::unique_ptr<AudioResampler> resampler_;
};

}  // namespace platform
