// make_scene_data: writes the scene data file of the textured cube, a 320x200 256-colour PCX
// picture whose decoded bytes, read as one stream, hold the five 64x64 textures side by side
// in the first 64 rows and the 80x200 background from stream offset 42000.
#include "pcx_file.h"
#include "scene_art.h"

#include <cstdio>
#include <vector>

namespace {

constexpr int kWidth = 320, kHeight = 200;
constexpr size_t kBackgroundOffset = 42000;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.d04\n", argv[0]);
        return 2;
    }
    using namespace make_scene_data;
    std::vector<uint8_t> stream(size_t(kWidth) * kHeight, 0);
    for (int t = 0; t < kTextures; ++t) drawTexture(t, stream.data(), kWidth);
    drawBackground(stream.data() + kBackgroundOffset);
    std::string error = writePcx(argv[1], stream, kWidth, kHeight, scenePalette());
    if (!error.empty()) {
        std::fprintf(stderr, "make_scene_data: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
