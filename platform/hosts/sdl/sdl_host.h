// The real-time backend with a window: the terminal host's clock, keys, text screen and sound,
// and the picture shown in an SDL window at 4:3 while the display is in graphics mode, whose
// keys join the terminal's.
#pragma once

#include "platform/hosts/terminal/terminal_host.h"

#include <array>
#include <cstdint>
#include <string>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_KeyboardEvent;

namespace platform {

class SdlHost : public TerminalHost {
public:
    struct Options {
        std::string title = "SDL window";
        bool fullscreen = false;
        int scale = 3;
    };

    // Throws HostStop when SDL finds no display.
    explicit SdlHost(Options options);
    ~SdlHost() override;

    void pollEvents() override;
    void refresh(int64_t when) override;
    void videoModeSet(uint8_t mode) override;
    OutputsEnd programEnded(int exitCode) override;

private:
    void openWindow();
    void closeWindow();
    void toggleFullscreen();
    void handleKey(const SDL_KeyboardEvent& e);
    void present();

    Options options_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    bool fullscreen_ = false;
    std::array<uint32_t, 320 * 200> pixels_{};
};

}  // namespace platform
