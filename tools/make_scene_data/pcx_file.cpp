#include "pcx_file.h"

#include <cstdio>

namespace make_scene_data {

namespace {

void put16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
    out[at] = uint8_t(v & 0xFF);
    out[at + 1] = uint8_t(v >> 8);
}

std::vector<uint8_t> header(int width, int height) {
    std::vector<uint8_t> h(128, 0);
    h[0] = 10;  // manufacturer
    h[1] = 5;   // version: 256-colour table at the end
    h[2] = 1;   // run-length encoding
    h[3] = 8;   // bits per pixel
    put16(h, 8, uint16_t(width - 1));
    put16(h, 10, uint16_t(height - 1));
    put16(h, 12, 72);
    put16(h, 14, 72);
    h[65] = 1;  // planes
    put16(h, 66, uint16_t(width));  // bytes per line
    put16(h, 68, 1);                // colour
    put16(h, 70, uint16_t(width));
    put16(h, 72, uint16_t(height));
    return h;
}

}  // namespace

void encodeScanLine(const uint8_t* line, int length, std::vector<uint8_t>& out) {
    int i = 0;
    while (i < length) {
        int run = 1;
        while (i + run < length && run < 63 && line[i + run] == line[i]) ++run;
        if (run > 1 || line[i] >= 192) out.push_back(uint8_t(192 + run));
        out.push_back(line[i]);
        i += run;
    }
}

std::string writePcx(const std::string& path, const std::vector<uint8_t>& pixels, int width, int height,
                     const std::array<uint8_t, 768>& palette) {
    std::vector<uint8_t> file = header(width, height);
    for (int y = 0; y < height; ++y) encodeScanLine(pixels.data() + size_t(y) * width, width, file);
    file.push_back(12);
    for (uint8_t c : palette) file.push_back(uint8_t((c << 2) | (c >> 4)));
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return "cannot write " + path;
    bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    ok = std::fclose(f) == 0 && ok;
    return ok ? std::string() : "cannot write " + path;
}

}  // namespace make_scene_data
