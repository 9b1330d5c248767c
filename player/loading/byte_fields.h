// Little- and big-endian fields of file data, read from a bounds-checked byte span: a field
// that reaches past the span's end reads as 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace player {

class ByteFields {
public:
    ByteFields(const uint8_t* data, size_t size) : bytes_(data, size) {}
    explicit ByteFields(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    size_t size() const { return bytes_.size(); }
    uint8_t u8(size_t at) const { return at < bytes_.size() ? bytes_[at] : 0; }
    int8_t s8(size_t at) const { return int8_t(u8(at)); }
    uint16_t le16(size_t at) const { return uint16_t(u8(at) | (u8(at + 1) << 8)); }
    uint32_t le32(size_t at) const { return le16(at) | (uint32_t(le16(at + 2)) << 16); }
    uint16_t be16(size_t at) const { return uint16_t((u8(at) << 8) | u8(at + 1)); }
    bool matches(size_t at, const char* text, size_t length) const {
        if (at + length > bytes_.size()) return false;
        for (size_t i = 0; i < length; ++i) {
            if (bytes_[at + i] != uint8_t(text[i])) return false;
        }
        return true;
    }

private:
    std::span<const uint8_t> bytes_;
};

}  // namespace player
