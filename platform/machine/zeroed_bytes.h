// A block of zero bytes for the large memories of the machine (extended and expanded
// memory): taken from calloc, so the host gives its pages only when they are touched and a
// machine with megabytes of them starts without writing them all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

namespace platform {

class ZeroedBytes {
public:
    // Replaces the block by `size` zero bytes.
    void assign(size_t size) {
        bytes_.reset();
        size_ = 0;
        if (size == 0) return;
        bytes_.reset(static_cast<uint8_t*>(std::calloc(size, 1)));
        if (!bytes_) throw std::bad_alloc();
        size_ = size;
    }
    uint8_t* data() { return bytes_.get(); }
    const uint8_t* data() const { return bytes_.get(); }
    size_t size() const { return size_; }

private:
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t[], Free> bytes_;
    size_t size_ = 0;
};

}  // namespace platform
