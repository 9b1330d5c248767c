// The picture decoder on arbitrary bytes: whatever the input, it ends, and it writes nothing
// outside the 64000 pixels, the palette, its code table and its stack (AddressSanitizer
// watches the exact-size buffers).
#include "display/picture_decoder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

class BytesSource : public display::PictureSource {
public:
    BytesSource(const uint8_t* data, size_t size) : data_(data), size_(size), at_(std::min<size_t>(13, size)) {}
    uint32_t read(uint8_t* destination, uint32_t count) override {
        size_t n = std::min<size_t>(count, size_ - at_);
        std::memcpy(destination, data_ + at_, n);
        at_ += n;
        return uint32_t(n);
    }

private:
    const uint8_t* data_;
    size_t size_, at_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto pixels = std::make_unique<uint8_t[]>(display::kPictureSize);
    auto palette = std::make_unique<display::Palette>();
    BytesSource source(data, size);
    display::decodePictureData(source, pixels.get(), *palette);
    return 0;
}
