// A block of zero bytes for the large memories of the machine (conventional, extended and
// expanded memory, the video planes): mapped from the host's zero pages, so the host gives
// a page only when it is touched and a machine with megabytes of them starts without writing
// them all. (calloc would often clear them: a block that reuses the memory a machine before it
// gave back is written with zeros again.) Under AddressSanitizer, and where there is no mmap,
// the block comes from calloc, so that the sanitizer's checks cover it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define SKV_ZEROED_BYTES_CALLOC 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SKV_ZEROED_BYTES_CALLOC 1
#endif
#endif
#if !defined(SKV_ZEROED_BYTES_CALLOC) && (!defined(__unix__) || defined(__EMSCRIPTEN__))
#define SKV_ZEROED_BYTES_CALLOC 1
#endif

#if !defined(SKV_ZEROED_BYTES_CALLOC)
#include <sys/mman.h>
#endif

namespace platform {

class ZeroedBytes {
public:
    ZeroedBytes() = default;
    ZeroedBytes(const ZeroedBytes&) = delete;
    ZeroedBytes& operator=(const ZeroedBytes&) = delete;
    ~ZeroedBytes() { release(); }

    // Replaces the block by `size` zero bytes.
    void assign(size_t size) {
        release();
        if (size == 0) return;
#if defined(SKV_ZEROED_BYTES_CALLOC)
        void* p = std::calloc(size, 1);
        if (p == nullptr) throw std::bad_alloc();
#else
        void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
#endif
        bytes_ = static_cast<uint8_t*>(p);
        size_ = size;
    }
    uint8_t* data() { return bytes_; }
    const uint8_t* data() const { return bytes_; }
    size_t size() const { return size_; }

private:
    void release() {
        if (bytes_ != nullptr) {
#if defined(SKV_ZEROED_BYTES_CALLOC)
            std::free(bytes_);
#else
            munmap(bytes_, size_);
#endif
        }
        bytes_ = nullptr;
        size_ = 0;
    }

    uint8_t* bytes_ = nullptr;
    size_t size_ = 0;
};

}  // namespace platform
