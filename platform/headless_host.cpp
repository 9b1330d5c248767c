#include "platform/headless_host.h"

#include "platform/key_codes.h"
#include "platform/machine.h"

#include <algorithm>
#include <chrono>
#include <unistd.h>
#include <cinttypes>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace platform {

HeadlessHost::HeadlessHost(Options options) : options_(std::move(options)) {
    if (!options_.framesDir.empty() || !options_.video.file.empty()) {
        std::filesystem::path fontFile = findConsoleFont();
        if (fontFile.empty())
            throw HostStop("no 8x16 console font for the text screen: install console-setup-linux or kbd", 1);
        screen_ = std::make_unique<ScreenPicture>(fontFile);
    }
    if (!options_.framesDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(options_.framesDir, ec);
        csv_ = std::fopen((options_.framesDir / "frames.csv").c_str(), "w");
        if (!csv_) throw HostStop("cannot write frames into " + options_.framesDir.string(), 1);
        std::fputs("frame,seconds\n", csv_);
        frameFiles_ = std::make_unique<FrameFiles>(options_.framesDir);
    }
    if (!options_.wavFile.empty()) {
        std::string error = wav_.open(options_.wavFile);
        if (!error.empty()) throw HostStop(error, 1);
    }
    if (options_.runSecondsAfterFirstKey > 0 && !options_.keys.empty() &&
        (!options_.video.file.empty() || !options_.framesDir.empty()) && isatty(STDERR_FILENO)) {
        // Any later key ends the show sooner.
        progress_ = true;
        progressEnd_ = options_.keys.front().when + int64_t(options_.runSecondsAfterFirstKey * 1e9);
        if (options_.keys.size() > 1) progressEnd_ = std::min(progressEnd_, options_.keys[1].when);
        if (!options_.video.file.empty()) progressEnd_ += int64_t(options_.videoTailSeconds * 1e9);
        wallStart_ = std::chrono::steady_clock::now().time_since_epoch().count();
    }
    if (!options_.video.file.empty()) {
        options_.video.frameRate = Vga::kRefreshHz;
        std::string error = video_.open(options_.video);
        if (!error.empty()) throw HostStop(error, 1);
    }
}

HeadlessHost::~HeadlessHost() {
    if (csv_) std::fclose(csv_);
}

void HeadlessHost::attach(Machine& machine) {
    machine_ = &machine;
    keys_.attach(machine);
}

void HeadlessHost::idleForKey() { keys_.advanceToNext("--keys"); }

void HeadlessHost::writeVideoFrame() {
    std::string error = video_.addFrame(screen_->indices(), screen_->width(), screen_->height(), screen_->palette());
    if (!error.empty()) throw HostStop(options_.video.file.string() + ": " + error, 1);
}

void HeadlessHost::showProgress(int64_t when, bool done) {
    const int64_t wall = std::chrono::steady_clock::now().time_since_epoch().count();
    if (!done && wall - lastShown_ < kNanosPerSecond / 4) return;
    lastShown_ = wall;
    double part = done ? 1.0 : std::min(0.999, double(when) / double(std::max<int64_t>(progressEnd_, 1)));
    double elapsed = double(wall - wallStart_) / 1e9;
    double left = part > 0.001 ? elapsed * (1 - part) / part : 0;
    constexpr int kBar = 30;
    std::string bar(size_t(part * kBar), '#');
    bar.resize(kBar, '.');
    auto clock = [](double s) {
        char t[16];
        std::snprintf(t, sizeof t, "%d:%02d", int(s) / 60, int(s) % 60);
        return std::string(t);
    };
    std::fprintf(stderr, "\r[%s] %3d%%  %s elapsed, %s left ", bar.c_str(), int(part * 100), clock(elapsed).c_str(),
                 clock(left).c_str());
    if (done) std::fputc('\n', stderr);
    std::fflush(stderr);
}

void HeadlessHost::refresh(int64_t when) {
    const uint64_t refresh = refreshes_++;
    if (progress_) showProgress(when, false);
    if (!video_.isOpen() && !csv_) return;
    // One picture for both the video and the frame files.
    screen_->take(*machine_, graphics_, refresh);
    if (video_.isOpen()) {
        flushSound();
        writeVideoFrame();
    }
    if (!csv_) return;
    std::string error = frameFiles_->add(frameNumber_, screen_->indices(), screen_->width(), screen_->height(),
                                         screen_->palette(), screen_->colours());
    if (!error.empty()) throw HostStop(error, 1);
    std::fprintf(csv_, "%" PRIu64 ",%.6f\n", frameNumber_, double(when) / 1e9);
    ++frameNumber_;
}

uint64_t HeadlessHost::pngPicturesEncoded() {
    if (!frameFiles_) return 0;
    frameFiles_->finish();
    return frameFiles_->encodedPictures();
}

void HeadlessHost::videoModeSet(uint8_t mode) { graphics_ = mode == video_mode::kGraphics; }

void HeadlessHost::soundPlayed(const int16_t* samples, size_t frames, SoundFormat format) {
    if (options_.soundSink) options_.soundSink(samples, frames, format);
    else wav_.write(samples, frames, format);
    if (!video_.isOpen()) return;
    // The card hands over a whole block at the instant it ends, in pieces.
    if (machine_->now() != pendingEnd_ || !(format == pendingFormat_)) flushSound();
    pendingEnd_ = machine_->now();
    pendingFormat_ = format;
    pendingSound_.insert(pendingSound_.end(), samples, samples + frames * format.channels);
}

void HeadlessHost::flushSound() {
    if (pendingSound_.empty()) return;
    std::string error = video_.addSound(pendingSound_.data(), pendingSound_.size() / pendingFormat_.channels,
                                        pendingFormat_, pendingEnd_);
    pendingSound_.clear();
    if (!error.empty()) throw HostStop(options_.video.file.string() + ": " + error, 1);
}

void HeadlessHost::programEnded(int) {
    if (frameFiles_) {
        std::string error = frameFiles_->finish();
        if (progress_ && video_.isOpen() == false && options_.video.file.empty()) showProgress(0, true);
        if (!error.empty()) {
            std::fprintf(stderr, "%s\n", error.c_str());
            endFailure_ = 1;
        }
    }
    if (video_.isOpen()) {
        try {
            flushSound();
            // The last screen stays for the tail, its cursor blinking on.
            const auto tail = uint64_t(std::llround(options_.videoTailSeconds * double(Vga::kRefreshHz)));
            for (uint64_t i = 0; i < tail; ++i) {
                screen_->take(*machine_, graphics_, refreshes_);
                writeVideoFrame();
                ++refreshes_;
                if (progress_) showProgress(periodicTime(0, refreshes_, kNanosPerSecond, Vga::kRefreshHz), false);
            }
            std::string error = video_.finish();
            if (!error.empty()) throw HostStop(options_.video.file.string() + ": " + error, 1);
            if (progress_) showProgress(0, true);
        } catch (const HostStop& stop) {
            video_.abandon();
            std::fprintf(stderr, "%s%s\n", progress_ ? "\n" : "", stop.what());
            endFailure_ = stop.exitCode;
        }
    }
    std::string error = wav_.finish();
    if (!error.empty()) std::fprintf(stderr, "%s: %s\n", options_.wavFile.c_str(), error.c_str());
    if (csv_) std::fflush(csv_);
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
