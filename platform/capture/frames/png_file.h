// Writing an RGB picture as a PNG file, and the display's picture as RGB.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace platform {

class Vga;

// 8-bit RGB triples, row by row. Empty string on success, else the error.
std::string writePng(const std::filesystem::path& path, const uint8_t* rgb, int width, int height);

// The 320x200 picture on screen through the DAC, each 6-bit component scaled to 8 bits.
void displayRgb(const Vga& vga, uint8_t* rgb);

}  // namespace platform
