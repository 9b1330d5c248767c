#include "gif_writer.h"

#include <gif_lib.h>

#include <fstream>

namespace picture_art {

namespace {

int appendBytes(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

struct ColourMap {
    explicit ColourMap(const std::array<uint8_t, 768>& table) : map(GifMakeMapObject(256, nullptr)) {
        for (int i = 0; i < 256; ++i) map->Colors[i] = {table[i * 3], table[i * 3 + 1], table[i * 3 + 2]};
    }
    ~ColourMap() { GifFreeMapObject(map); }
    ColourMap(const ColourMap&) = delete;
    ColourMap& operator=(const ColourMap&) = delete;
    ColorMapObject* map;
};

std::string failure(const char* step, int code) {
    const char* text = GifErrorString(code);
    return std::string(step) + ": " + (text ? text : "unknown giflib error");
}

}  // namespace

std::vector<uint8_t> encodeGif(const std::vector<uint8_t>& pixels, int width, int height,
                               const std::array<uint8_t, 768>& palette, const GifLayout& layout, std::string& error) {
    std::vector<uint8_t> bytes;
    int code = 0;
    GifFileType* gif = EGifOpen(&bytes, appendBytes, &code);
    if (!gif) {
        error = failure("open", code);
        return {};
    }
    EGifSetGifVersion(gif, layout.graphicControlExtension);
    ColourMap picture(palette);
    ColourMap global(layout.globalTableWhenLocal ? *layout.globalTableWhenLocal : palette);
    bool ok = EGifPutScreenDesc(gif, width, height, 8, 0, global.map) == GIF_OK;
    if (ok && layout.graphicControlExtension) {
        // No disposal, no user input, no transparency, no delay.
        const GifByteType control[4] = {0, 0, 0, 0};
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control) == GIF_OK;
    }
    ColorMapObject* local = layout.globalTableWhenLocal ? picture.map : nullptr;
    ok = ok && EGifPutImageDesc(gif, 0, 0, width, height, false, local) == GIF_OK;
    for (int y = 0; ok && y < height; ++y)
        ok = EGifPutLine(gif, const_cast<GifByteType*>(pixels.data() + size_t(y) * width), width) == GIF_OK;
    int errorCode = gif->Error;
    if (EGifCloseFile(gif, &code) != GIF_OK && ok) {
        ok = false;
        errorCode = code;
    }
    if (!ok) {
        error = failure("encode", errorCode);
        return {};
    }
    return bytes;
}

bool writeGif(const std::filesystem::path& path, const Picture& picture, const GifLayout& layout, std::string& error) {
    std::vector<uint8_t> bytes = encodeGif(picture.pixels, kWidth, kHeight, picture.palette, layout, error);
    if (bytes.empty()) return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    if (!out) {
        error = "cannot write " + path.string();
        return false;
    }
    return true;
}

}  // namespace picture_art
