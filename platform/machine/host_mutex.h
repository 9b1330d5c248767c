// The host mutexes of the device models. A lock that finds its mutex held counts a wait
// before it blocks, when the locking thread is inside a hardware interrupt handler: such a
// handler (the sound interrupt on the audio thread) must never wait for the main line, and
// tests check that it does not.
//
// A machine that runs on one thread (its sound card plays on the machine's clock: no audio
// device pulls it from a thread of its own) turns its devices' mutexes off before it runs:
// nothing can reach them from another thread, and the interrupt path is spared its locks.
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
        if (!needed_) return;
        if (mutex_.try_lock()) return;
        countLockWait();
        mutex_.lock();
    }
    bool try_lock() { return !needed_ || mutex_.try_lock(); }
    void unlock() {
        if (needed_) mutex_.unlock();
    }
    // Turned off for a machine on one thread; only while no thread holds it or can reach it.
    void setNeeded(bool needed) { needed_ = needed; }

private:
    Mutex mutex_;
    bool needed_ = true;
};

using HostMutex = CountedMutex<std::mutex>;
using RecursiveHostMutex = CountedMutex<std::recursive_mutex>;

}  // namespace platform
