// make_pictures DIR [PREVIEW-DIR]: writes the intro's three picture files into DIR, and with
// a second folder also each picture as a PNG to look at.
//   intro01.d01  the title, with a graphic control extension (GIF89a)
//   intro02.d02  the landscape, its colour table in a local table (a grey global table)
//   intro03.d03  the space scene, plain GIF87a
#include "gif_writer.h"
#include "picture_art.h"
#include "platform/capture/frames/png_file.h"

#include <cstdio>

int main(int argc, char** argv) {
    using namespace picture_art;
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: make_pictures OUTPUT-FOLDER [PREVIEW-FOLDER]\n");
        return 2;
    }
    std::filesystem::path dir = argv[1];
    std::array<uint8_t, 768> grey{};
    for (int i = 0; i < 768; ++i) grey[i] = uint8_t(i / 3);
    struct Job {
        const char* name;
        Picture (*draw)();
        GifLayout layout;
    } jobs[] = {
        {"intro01.d01", titlePicture, {true, std::nullopt}},
        {"intro02.d02", landscapePicture, {false, grey}},
        {"intro03.d03", spacePicture, {false, std::nullopt}},
    };
    for (const Job& job : jobs) {
        std::string error;
        Picture picture = job.draw();
        if (!writeGif(dir / job.name, picture, job.layout, error)) {
            std::fprintf(stderr, "make_pictures: %s: %s\n", job.name, error.c_str());
            return 1;
        }
        if (argc == 3) {
            std::vector<uint8_t> rgb(picture.pixels.size() * 3);
            for (size_t i = 0; i < picture.pixels.size(); ++i)
                for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = picture.palette[picture.pixels[i] * 3 + c];
            std::string png = (std::filesystem::path(argv[2]) / job.name).string() + ".png";
            error = platform::writePng(png, rgb.data(), kWidth, kHeight);
            if (!error.empty()) std::fprintf(stderr, "make_pictures: %s\n", error.c_str());
        }
    }
    return 0;
}
