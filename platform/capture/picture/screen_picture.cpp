#include "platform/capture/picture/screen_picture.h"

#include "platform/machine/host.h"
#include "platform/machine/machine.h"

namespace platform {

namespace {

PsfFont consoleFont(const std::filesystem::path& file) {
    PsfFont font;
    std::string error = font.load(file);
    if (error.empty() && (font.width() != 8 || font.height() > TextRenderer::kCellHeight))
        error = file.string() + " is not an 8x16 font";
    if (!error.empty()) throw HostStop(error, 1);
    return font;
}

}  // namespace

ScreenPicture::ScreenPicture(const std::filesystem::path& fontFile) : text_(consoleFont(fontFile)) {}

void ScreenPicture::take(const Machine& machine, bool graphics, uint64_t refresh) {
    if (taken_ && refresh == takenRefresh_ && graphics == takenGraphics_) return;
    taken_ = true;
    takenRefresh_ = refresh;
    takenGraphics_ = graphics;
    if (graphics) {
        width_ = Vga::kWidth;
        height_ = Vga::kHeight;
        indices_.resize(size_t(width_) * size_t(height_));
        machine.vga.scanOut(indices_.data());
        const auto& dac = machine.vga.dac().colours();
        for (size_t i = 0; i < dacColours_.size(); ++i) dacColours_[i] = dacTo8Bit(dac[i]);
        palette_ = dacColours_.data();
        colourCount_ = 256;
        return;
    }
    width_ = TextRenderer::kWidth;
    height_ = TextRenderer::kHeight;
    indices_.resize(size_t(width_) * size_t(height_));
    text_.render(machine.text, refresh, indices_.data());
    palette_ = TextRenderer::palette().data();
    colourCount_ = 16;
}

}  // namespace platform
