#include "platform/machine/vga.h"

namespace platform {

void VgaDac::writeData(uint8_t value) {
    colours_[writeIndex_ * 3 + component_] = value & 0x3F;
    if (++component_ == 3) {
        component_ = 0;
        ++writeIndex_;
    }
}

void VgaDac::setEntry(uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
    colours_[index * 3] = r & 0x3F;
    colours_[index * 3 + 1] = g & 0x3F;
    colours_[index * 3 + 2] = b & 0x3F;
}

void VgaDac::loadDefaultPalette() {
    colours_ = vgaDefaultPalette();
    writeIndex_ = 0;
    component_ = 0;
}

// The default table: the 16 EGA colours, 16 greys, then nine hue circles of 24 colours
// (three intensities, each at high, medium and low saturation), then 8 black entries.
std::array<uint8_t, 768> vgaDefaultPalette() {
    std::array<uint8_t, 768> p{};
    auto put = [&](int i, int r, int g, int b) {
        p[i * 3] = uint8_t(r);
        p[i * 3 + 1] = uint8_t(g);
        p[i * 3 + 2] = uint8_t(b);
    };
    for (int i = 0; i < 16; ++i) {
        int hi = (i & 8) ? 21 : 0;
        int r = ((i & 4) ? 42 : 0) + hi, g = ((i & 2) ? 42 : 0) + hi, b = ((i & 1) ? 42 : 0) + hi;
        if (i == 6) g = 21;  // brown, not dark yellow
        put(i, r, g, b);
    }
    constexpr int kGreys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    for (int i = 0; i < 16; ++i) put(16 + i, kGreys[i], kGreys[i], kGreys[i]);
    // Five levels per circle, from the lowest component to the highest.
    constexpr int kLevels[9][5] = {
        {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
        {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
        {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},
    };
    // The walk round the hue circle, as level numbers: blue, magenta, red, yellow, green, cyan.
    constexpr int kRed[24] = {0, 1, 2, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    constexpr int kGreen[24] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 3, 2, 1};
    constexpr int kBlue[24] = {4, 4, 4, 4, 4, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 4, 4, 4};
    for (int c = 0; c < 9; ++c)
        for (int h = 0; h < 24; ++h)
            put(32 + c * 24 + h, kLevels[c][kRed[h]], kLevels[c][kGreen[h]], kLevels[c][kBlue[h]]);
    return p;
}

}  // namespace platform
