// Writes a 320x200 picture with a 256-entry colour table as a GIF file through giflib, in the
// layout the intro's decoder reads: a 768-byte global table, optional extensions, one image
// at full size, not interlaced, LZW minimum code size 8.
#pragma once

#include "picture_art.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace picture_art {

struct GifLayout {
    bool graphicControlExtension = false;  // a graphic control extension before the image
    // When set, the picture's own table goes in a local colour table and this one in the
    // global table.
    std::optional<std::array<uint8_t, 768>> globalTableWhenLocal;
};

// Encodes into memory; empty with `error` set when giflib fails. Width and height are those
// of the pixels (the intro's files are always 320x200).
std::vector<uint8_t> encodeGif(const std::vector<uint8_t>& pixels, int width, int height,
                               const std::array<uint8_t, 768>& palette, const GifLayout& layout, std::string& error);

bool writeGif(const std::filesystem::path& path, const Picture& picture, const GifLayout& layout, std::string& error);

}  // namespace picture_art
