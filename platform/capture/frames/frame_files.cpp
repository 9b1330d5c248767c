#include "platform/capture/frames/frame_files.h"

#include "platform/capture/common/staged_file.h"

#include <png.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

constexpr size_t kMostQueued = 64;

void appendBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void noFlush(png_structp) {}

}  // namespace

std::vector<uint8_t> encodePalettedPng(const uint8_t* indices, int width, int height, const uint8_t* palette,
                                       int colours) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, appendBytes, noFlush);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> plte(static_cast<size_t>(colours));
    for (int i = 0; i < colours; ++i) plte[size_t(i)] = {palette[i * 3], palette[i * 3 + 1], palette[i * 3 + 2]};
    png_set_PLTE(png, info, plte.data(), colours);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) png_write_row(png, indices + size_t(y) * size_t(width));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

struct FrameFiles::Picture {
    std::vector<uint8_t> indices;
    std::vector<uint8_t> palette;
    int width = 0, height = 0, colours = 0;
    std::once_flag encodeOnce;
    std::vector<uint8_t> png;

    bool sameAs(const uint8_t* i, int w, int h, const uint8_t* p, int c) const {
        return w == width && h == height && c == colours && std::memcmp(p, palette.data(), palette.size()) == 0 &&
               std::memcmp(i, indices.data(), indices.size()) == 0;
    }
};

FrameFiles::FrameFiles(std::filesystem::path folder, unsigned workers) : folder_(std::move(folder)) {
    if (workers == 0) workers = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this] { work(); });
}

FrameFiles::~FrameFiles() {
    {
        std::lock_guard g(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : workers_) t.join();
}

std::string FrameFiles::add(uint64_t number, const uint8_t* indices, int width, int height, const uint8_t* palette,
                            int colours) {
    std::shared_ptr<Picture> picture = last_;
    if (!picture || !picture->sameAs(indices, width, height, palette, colours)) {
        picture = std::make_shared<Picture>();
        picture->indices.assign(indices, indices + size_t(width) * size_t(height));
        picture->palette.assign(palette, palette + size_t(colours) * 3);
        picture->width = width;
        picture->height = height;
        picture->colours = colours;
        last_ = picture;
    }
    std::unique_lock g(lock_);
    room_.wait(g, [this] { return queue_.size() < kMostQueued || !error_.empty(); });
    if (!error_.empty()) return error_;
    queue_.push_back({number, std::move(picture)});
    g.unlock();
    wake_.notify_one();
    return {};
}

std::filesystem::path FrameFiles::fileFor(uint64_t number) const {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06" PRIu64 ".png", number);
    return folder_ / name;
}

std::string FrameFiles::finish() {
    std::unique_lock g(lock_);
    room_.wait(g, [this] { return (queue_.empty() && busy_ == 0) || !error_.empty(); });
    return error_;
}

uint64_t FrameFiles::abandon() {
    std::unique_lock g(lock_);
    queue_.clear();
    room_.wait(g, [this] { return busy_ == 0; });
    // Only files still there count: the folder may have been emptied meanwhile.
    uint64_t complete = 0;
    std::error_code ec;
    while (complete < written_.size() && written_[complete] && std::filesystem::exists(fileFor(complete), ec))
        ++complete;
    for (uint64_t n = complete; n < written_.size(); ++n) {
        if (!written_[n]) continue;
        std::filesystem::remove(fileFor(n), ec);
        written_[n] = false;
    }
    return complete;
}

void FrameFiles::work() {
    std::unique_lock g(lock_);
    for (;;) {
        wake_.wait(g, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;
        Job job = std::move(queue_.front());
        queue_.pop_front();
        ++busy_;
        g.unlock();
        Picture& p = *job.picture;
        bool encodedHere = false;
        std::call_once(p.encodeOnce, [&] {
            p.png = encodePalettedPng(p.indices.data(), p.width, p.height, p.palette.data(), p.colours);
            encodedHere = true;
        });
        const std::filesystem::path file = fileFor(job.number);
        std::string error = p.png.empty() ? "PNG encoding failed for " + file.string()
                                          : writeWholeFile(file, p.png.data(), p.png.size());
        job.picture.reset();
        g.lock();
        if (encodedHere) ++encoded_;
        if (error.empty()) {
            if (written_.size() <= job.number) written_.resize(job.number + 1);
            written_[job.number] = true;
        }
        if (!error.empty() && error_.empty()) error_ = error;
        --busy_;
        room_.notify_all();
    }
}

}  // namespace platform
