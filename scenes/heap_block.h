// A scene's buffer or table taken from the program's heap: an array of plain records that
// the scene allocates at its entry and frees at its exit.
#pragma once

#include "platform/machine/machine.h"

#include <cstdint>
#include <new>
#include <type_traits>

namespace scenes {

// The runtime's code for a heap that cannot meet a request.
inline constexpr int kHeapOverflowExitCode = 203;

template <class T>
struct HeapArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    static_assert(alignof(T) <= 8, "heap blocks are 8-byte aligned");

    platform::FarPtr block;
    T* data = nullptr;
    uint32_t count = 0;

    // An allocation that cannot be met ends the program (through its exit procedures) as
    // the runtime's heap overflow error does, rather than handing out a null block.
    static HeapArray allocate(uint32_t count) {
        auto& heap = platform::pc().heap;
        HeapArray a;
        a.count = count;
        a.block = heap.allocate(bytes(count));
        if (a.block.isNull()) platform::pc().dos.halt(kHeapOverflowExitCode);
        a.data = reinterpret_cast<T*>(heap.host(a.block));
        for (uint32_t i = 0; i < count; ++i) new (&a.data[i]) T{};
        return a;
    }

    void free() {
        if (data) platform::pc().heap.free(block, bytes(count));
        data = nullptr;
    }

    T& operator[](uint32_t i) { return data[i]; }
    const T& operator[](uint32_t i) const { return data[i]; }

    static uint32_t bytes(uint32_t count) { return uint32_t(sizeof(T)) * count; }
};

}  // namespace scenes
