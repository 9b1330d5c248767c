#include "platform/hosts/terminal/terminal_host.h"

#include "platform/machine/machine.h"

#include <cstdio>
#include <thread>

namespace platform {

namespace {

constexpr int64_t kPollIntervalNanos = 4'000'000;

}  // namespace

TerminalHost::TerminalHost() : start_(std::chrono::steady_clock::now()), lastPoll_(-kPollIntervalNanos) {}

TerminalHost::~TerminalHost() {
    audio_.close();
    terminal_.restore();
}

int64_t TerminalHost::clock() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_).count();
}

void TerminalHost::sleepFor(int64_t nanos) {
    if (nanos > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(nanos));
}

bool TerminalHost::pollDue() {
    const int64_t now = clock();
    if (now - lastPoll_ < kPollIntervalNanos) return false;
    lastPoll_ = now;
    return true;
}

void TerminalHost::pollTerminal() {
    for (uint16_t key : terminal_.pollKeys()) machine_->keyboard.push(key);
}

void TerminalHost::pollEvents() {
    if (pollDue()) pollTerminal();
}

void TerminalHost::idleForKey() {
    lastPoll_ = -kPollIntervalNanos;
    pollEvents();
    sleepFor(kPollIntervalNanos);
}

bool TerminalHost::attachSound(SoundSource& source) {
    std::string error = audio_.open(source);
    if (error.empty()) return true;
    noAudioDevice(error);
    return false;
}

void TerminalHost::noAudioDevice(const std::string& why) {
    std::fprintf(stderr, "no audio device (%s): the sound card plays silently\n", why.c_str());
}

void TerminalHost::programEnded(int) { terminal_.restore(); }

}  // namespace platform
