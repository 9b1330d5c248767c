#include "platform/hosts/headless/headless_host.h"

#include "platform/machine/machine.h"

#include <cstdio>

namespace platform {

HeadlessHost::HeadlessHost(Options options) : options_(std::move(options)) {}

HeadlessHost::~HeadlessHost() = default;

void HeadlessHost::attach(Machine& machine) {
    machine_ = &machine;
    keys_.attach(machine);
    for (auto& recorder : options_.recorders) recorder->attach(machine);
}

void HeadlessHost::idleForKey() { keys_.advanceToNext("--keys"); }

void HeadlessHost::refresh(int64_t when) {
    const uint64_t refresh = refreshes_++;
    for (auto& recorder : options_.recorders) recorder->refresh(when, refresh);
}

void HeadlessHost::videoModeSet(uint8_t mode) {
    for (auto& recorder : options_.recorders) recorder->videoModeSet(mode == video_mode::kGraphics);
}

void HeadlessHost::soundPlayed(const int16_t* samples, size_t frames, SoundFormat format) {
    if (options_.soundSink) options_.soundSink(samples, frames, format);
    for (auto& recorder : options_.recorders) recorder->soundPlayed(samples, frames, format, machine_->now());
}

void HeadlessHost::programEnded(int) {
    for (auto& recorder : options_.recorders) {
        if (int failure = recorder->finish(refreshes_); failure != 0 && endFailure_ == 0) endFailure_ = failure;
    }
    std::fflush(stdout);
}

void HeadlessHost::textCleared() {
    if (!options_.echoText) return;
    if (!atLineStart_) std::fputc('\n', stdout);
    atLineStart_ = true;
}

void HeadlessHost::textWritten(char c, uint8_t) {
    if (!options_.echoText || c == '\r') return;
    std::fputc(c, stdout);
    atLineStart_ = c == '\n';
}

}  // namespace platform
