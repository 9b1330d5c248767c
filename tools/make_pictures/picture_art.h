// The three intro pictures, drawn by code: a title with the group's name, a landscape at
// sunset and a space scene. 320x200 palette indices with 256-entry colour tables of 8-bit
// components; the same bytes on every run.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace picture_art {

inline constexpr int kWidth = 320, kHeight = 200;

struct Picture {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(kWidth * kHeight, 0);  // row by row
    std::array<uint8_t, 768> palette{};                                       // 0..255 each
};

Picture titlePicture();
Picture landscapePicture();
Picture spacePicture();

}  // namespace picture_art
