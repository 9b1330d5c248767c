// A growing byte buffer with the little- and big-endian fields that module files use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace module_writers {

class ByteWriter {
public:
    std::vector<uint8_t> data;

    size_t size() const { return data.size(); }
    void u8(uint8_t v) { data.push_back(v); }
    void le16(uint16_t v) { u8(uint8_t(v)), u8(uint8_t(v >> 8)); }
    void le32(uint32_t v) { le16(uint16_t(v)), le16(uint16_t(v >> 16)); }
    void be16(uint16_t v) { u8(uint8_t(v >> 8)), u8(uint8_t(v)); }
    // A text field of `width` bytes, cut or padded with `pad`.
    void text(const std::string& s, size_t width, uint8_t pad = 0) {
        for (size_t i = 0; i < width; ++i) u8(i < s.size() ? uint8_t(s[i]) : pad);
    }
    void append(const std::vector<uint8_t>& v) { data.insert(data.end(), v.begin(), v.end()); }
    void fill(size_t count, uint8_t v) { data.insert(data.end(), count, v); }
    // Pads with zeros to the next multiple of `unit`.
    void align(size_t unit) { data.resize((data.size() + unit - 1) / unit * unit, 0); }
    void setLe16(size_t at, uint16_t v) { data[at] = uint8_t(v), data[at + 1] = uint8_t(v >> 8); }
};

bool writeFile(const std::vector<uint8_t>& bytes, const std::string& path);

}  // namespace module_writers
