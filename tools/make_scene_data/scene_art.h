// The pictures of the scene data file, made by code: the colour table, the five 64x64 cube
// textures and the 80x200 background (each of its pixels is shown four screen pixels wide).
#pragma once

#include <array>
#include <cstdint>

namespace make_scene_data {

inline constexpr int kTextureSize = 64;
inline constexpr int kTextures = 5;
inline constexpr int kBackgroundWidth = 80, kBackgroundHeight = 200;

// Colour ranges of the table.
inline constexpr uint8_t kPlainFace = 1;  // the cube's two plain faces
inline constexpr uint8_t kWhite = 2, kNeonCyan = 3, kNeonMagenta = 4;
inline constexpr uint8_t kSkyFirst = 16, kSkyCount = 64;
inline constexpr uint8_t kSunFirst = 80, kSunCount = 32;
inline constexpr uint8_t kGroundFirst = 112, kGroundCount = 16;
inline constexpr uint8_t kGlowFirst = 128, kGlowCount = 16;
inline constexpr uint8_t kWarmFirst = 144, kWarmCount = 64;
inline constexpr uint8_t kCoolFirst = 208, kCoolCount = 48;

// 256 entries of 6-bit red, green, blue.
std::array<uint8_t, 768> scenePalette();

// Texture t (0..4) into `block`, a 320-byte-wide image, at columns 64 t .. 64 t + 63.
void drawTexture(int t, uint8_t* block, int stride);

// 80 x 200 bytes, row by row.
void drawBackground(uint8_t* pixels);

}  // namespace make_scene_data
