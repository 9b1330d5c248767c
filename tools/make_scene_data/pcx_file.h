// Writes a 256-colour PCX picture of version 5: the 128-byte header, the run-length-coded
// scan lines and the 768-byte colour table behind its marker byte 12.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace make_scene_data {

// `pixels` holds width * height bytes, row by row; `palette` holds 6-bit components, written
// as 8-bit values. Returns an error text, empty on success.
std::string writePcx(const std::string& path, const std::vector<uint8_t>& pixels, int width, int height,
                     const std::array<uint8_t, 768>& palette);

// The run-length code of one scan line: runs of up to 63 equal bytes as a count byte
// (192 + count) and the value; a single byte below 192 as itself.
void encodeScanLine(const uint8_t* line, int length, std::vector<uint8_t>& out);

}  // namespace make_scene_data
