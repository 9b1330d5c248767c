#include "platform/capture/common/recording_progress.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

namespace platform {

namespace {

constexpr int64_t kNanosPerSecond = 1'000'000'000;

int64_t wallClock() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

std::string clockText(double s) {
    char t[16];
    std::snprintf(t, sizeof t, "%d:%02d", int(s) / 60, int(s) % 60);
    return t;
}

}  // namespace

RecordingProgress::RecordingProgress(int64_t endNanos)
    : shown_(endNanos > 0 && isatty(STDERR_FILENO)), end_(endNanos), wallStart_(wallClock()) {}

void RecordingProgress::update(int64_t when) {
    if (!shown_ || broken_) return;
    const int64_t wall = wallClock();
    if (wall - lastShown_ < kNanosPerSecond / 4) return;
    lastShown_ = wall;
    show(std::min(0.999, double(when) / double(std::max<int64_t>(end_, 1))), false);
}

void RecordingProgress::done() {
    if (!shown_ || broken_) return;
    lastShown_ = wallClock();
    show(1.0, true);
}

void RecordingProgress::breakLine() {
    broken_ = true;
    if (!lineOpen_) return;
    std::fputc('\n', stderr);
    lineOpen_ = false;
}

std::string RecordingProgress::finish(uint64_t) {
    done();
    return {};
}

std::string RecordingProgress::abandon() {
    breakLine();
    return {};
}

void RecordingProgress::show(double part, bool done) {
    const double elapsed = double(lastShown_ - wallStart_) / 1e9;
    const double left = part > 0.001 ? elapsed * (1 - part) / part : 0;
    constexpr int kBar = 30;
    std::string bar(size_t(part * kBar), '#');
    bar.resize(kBar, '.');
    std::fprintf(stderr, "\r[%s] %3d%%  %s elapsed, %s left ", bar.c_str(), int(part * 100),
                 clockText(elapsed).c_str(), clockText(left).c_str());
    lineOpen_ = !done;
    if (done) std::fputc('\n', stderr);
    std::fflush(stderr);
}

}  // namespace platform
