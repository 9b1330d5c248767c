// The host mutexes of the device models. A lock that finds its mutex held counts a wait
// before it blocks, when the locking thread is inside a hardware interrupt handler: such a
// handler (the sound interrupt on the audio thread) must never wait for the main line, and
// tests check that it does not.
#pragma once

#include <cstdint>
#include <mutex>

namespace platform {

// Waits for a held mutex by threads inside a hardware interrupt handler, since the process
// started: all threads, and the calling thread.
uint64_t interruptLockWaits();
uint64_t interruptLockWaitsOnThisThread();
void countLockWait();

template <class Mutex>
class CountedMutex {
public:
    void lock() {
        if (mutex_.try_lock()) return;
        countLockWait();
        mutex_.lock();
    }
    bool try_lock() { return mutex_.try_lock(); }
    void unlock() { mutex_.unlock(); }

private:
    Mutex mutex_;
};

using HostMutex = CountedMutex<std::mutex>;
using RecursiveHostMutex = CountedMutex<std::recursive_mutex>;

}  // namespace platform
