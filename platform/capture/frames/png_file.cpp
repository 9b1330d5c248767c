#include "platform/capture/frames/png_file.h"

#include "platform/machine/vga.h"

#include <png.h>

#include <cstdio>
#include <vector>

namespace platform {

std::string writePng(const std::filesystem::path& path, const uint8_t* rgb, int width, int height) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return "cannot write " + path.string();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return "PNG encoding failed for " + path.string();
    }
    png_init_io(png, f);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) png_write_row(png, rgb + size_t(y) * width * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(f) != 0) return "cannot write " + path.string();
    return {};
}

void displayRgb(const Vga& vga, uint8_t* rgb) {
    std::vector<uint8_t> pixels(Vga::kWidth * Vga::kHeight);
    vga.scanOut(pixels.data());
    const auto& dac = vga.dac().colours();
    for (size_t i = 0; i < pixels.size(); ++i) {
        const uint8_t* c = &dac[pixels[i] * 3];
        rgb[i * 3] = dacTo8Bit(c[0]);
        rgb[i * 3 + 1] = dacTo8Bit(c[1]);
        rgb[i * 3 + 2] = dacTo8Bit(c[2]);
    }
}

}  // namespace platform
