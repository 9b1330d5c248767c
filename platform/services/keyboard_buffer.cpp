#include "platform/services/keyboard_buffer.h"

namespace platform {

bool KeyboardBuffer::push(uint16_t key) {
    std::lock_guard g(lock_);
    int next = (tail_ + 1) % int(ring_.size());
    if (next == head_) return false;
    ring_[tail_] = key;
    tail_ = next;
    return true;
}

std::optional<uint16_t> KeyboardBuffer::peek() {
    std::lock_guard g(lock_);
    if (head_ == tail_) return std::nullopt;
    return ring_[head_];
}

std::optional<uint16_t> KeyboardBuffer::pop() {
    std::lock_guard g(lock_);
    if (head_ == tail_) return std::nullopt;
    uint16_t k = ring_[head_];
    head_ = (head_ + 1) % int(ring_.size());
    return k;
}

bool KeyboardBuffer::empty() {
    std::lock_guard g(lock_);
    return head_ == tail_;
}

void KeyboardBuffer::clear() {
    std::lock_guard g(lock_);
    head_ = tail_ = 0;
}

}  // namespace platform
