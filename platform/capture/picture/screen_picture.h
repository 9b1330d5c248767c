// The picture on the display at one refresh, as the recorders and the browser's canvas take it:
// palette indices with 256 colours of 8-bit RGB, the graphics screen through the DAC or the text
// screen drawn as the VGA shows it with the console font.
#pragma once

#include "platform/capture/picture/text_renderer.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace platform {

class Machine;

class ScreenPicture {
public:
    // Reads the 8x16 console font for the text screen. Throws HostStop when it cannot.
    explicit ScreenPicture(const std::filesystem::path& fontFile);

    // Takes the picture of `machine`'s display in graphics or text mode at display refresh
    // `refresh` (which sets the text screen's blink phases). Taken again for the same refresh
    // (by a second recorder), the picture is the one already taken.
    void take(const Machine& machine, bool graphics, uint64_t refresh);

    const uint8_t* indices() const { return indices_.data(); }
    int width() const { return width_; }
    int height() const { return height_; }
    const uint8_t* palette() const { return palette_; }
    int colours() const { return colourCount_; }  // the palette entries the picture may use

private:
    TextRenderer text_;
    std::vector<uint8_t> indices_;
    std::array<uint8_t, 768> dacColours_{};
    const uint8_t* palette_ = nullptr;
    int width_ = 0, height_ = 0, colourCount_ = 0;
    bool taken_ = false, takenGraphics_ = false;
    uint64_t takenRefresh_ = 0;
};

}  // namespace platform
