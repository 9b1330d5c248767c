// A host whose sound card is pulled by a thread of its own, as an audio device pulls it (as
// fast as it can), so that the sound interrupt runs on that thread while the main line goes on.
#pragma once

#include "platform/hosts/headless/headless_host.h"
#include "platform/machine/host_mutex.h"
#include "test_machine.h"

#include <atomic>
#include <cstdint>
#include <thread>

namespace testing_support {

class PullingHost : public platform::HeadlessHost {
public:
    PullingHost() : HeadlessHost(TestMachine::quiet()) {}
    ~PullingHost() override { detachSound(); }
    bool attachSound(platform::SoundSource& source) override {
        source_ = &source;
        return true;
    }
    void detachSound() override {
        done_ = true;
        if (thread_.joinable()) thread_.join();
    }
    void startPulling() {
        thread_ = std::thread([this] {
            int16_t samples[2 * 256];
            platform::SoundFormat format;
            while (!done_) {
                if (pulled_.load(std::memory_order_relaxed) >= allowed_.load()) {
                    std::this_thread::yield();
                    continue;
                }
                source_->pullSound(samples, 256, format);
                pulled_.fetch_add(1, std::memory_order_relaxed);
            }
            waits_ = platform::interruptLockWaitsOnThisThread();
        });
    }
    uint64_t pulls() const { return pulled_.load(); }
    // Pulls up to `count` in all, then waits for a higher count (by default it never stops),
    // so that a test decides how far the card gets whatever the thread scheduling.
    void allowPulls(uint64_t count) { allowed_.store(count); }
    // Lets the thread pull `more` times and returns once it has.
    void pullFor(uint64_t more) {
        const uint64_t target = pulls() + more;
        allowPulls(target);
        while (pulls() < target) std::this_thread::yield();
    }
    uint64_t waits() const { return waits_; }  // after detachSound

private:
    platform::SoundSource* source_ = nullptr;
    std::thread thread_;
    std::atomic<bool> done_{false};
    std::atomic<uint64_t> pulled_{0};
    std::atomic<uint64_t> allowed_{UINT64_MAX};
    uint64_t waits_ = 0;
};

}  // namespace testing_support
