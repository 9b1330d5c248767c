#include "platform/capture/video/video_recording.h"

#include "platform/machine/machine.h"
#include "platform/machine/program_run.h"

#include <cmath>

namespace platform {

VideoRecording::VideoRecording(VideoSettings settings, double tailSeconds, std::shared_ptr<ScreenPicture> screen,
                               std::shared_ptr<RecordingProgress> progress)
    : settings_(std::move(settings)),
      tailSeconds_(tailSeconds),
      screen_(std::move(screen)),
      progress_(std::move(progress)) {
    settings_.frameRate = Vga::kRefreshHz;
    std::string error = video_.open(settings_);
    if (!error.empty()) throw HostStop(error, 1);
}

void VideoRecording::writeFrame() {
    std::string error = video_.addFrame(screen_->indices(), screen_->width(), screen_->height(), screen_->palette());
    if (!error.empty()) throw HostStop(settings_.file.string() + ": " + error, 1);
}

void VideoRecording::refresh(int64_t, uint64_t refresh) {
    screen_->take(*machine_, graphics_, refresh);
    flushSound();
    writeFrame();
}

void VideoRecording::soundPlayed(const int16_t* samples, size_t frames, SoundFormat format, int64_t now) {
    // The card hands over a whole block at the instant it ends, in pieces.
    if (now != pendingEnd_ || !(format == pendingFormat_)) flushSound();
    pendingEnd_ = now;
    pendingFormat_ = format;
    pendingSound_.insert(pendingSound_.end(), samples, samples + frames * format.channels);
}

void VideoRecording::flushSound() {
    if (pendingSound_.empty()) return;
    std::string error = video_.addSound(pendingSound_.data(), pendingSound_.size() / pendingFormat_.channels,
                                        pendingFormat_, pendingEnd_);
    pendingSound_.clear();
    if (!error.empty()) throw HostStop(settings_.file.string() + ": " + error, 1);
}

std::string VideoRecording::finish(uint64_t refreshes) {
    if (!video_.isOpen()) return {};
    const auto signalled = [] { return signalExitCode() != 0; };
    try {
        flushSound();
        const auto tail = uint64_t(std::llround(tailSeconds_ * double(Vga::kRefreshHz)));
        for (uint64_t i = 0; i < tail; ++i, ++refreshes) {
            if (signalled()) throw HostStop(settings_.file.string() + ": interrupted", 1);
            screen_->take(*machine_, graphics_, refreshes);
            writeFrame();
            if (progress_) progress_->update(periodicTime(0, refreshes + 1, kNanosPerSecond, Vga::kRefreshHz));
        }
        std::string error = video_.finish(signalled);
        if (!error.empty()) throw HostStop(settings_.file.string() + ": " + error, 1);
        return {};
    } catch (const HostStop& stop) {
        abandon();
        return stop.what();
    }
}

std::string VideoRecording::abandon() {
    video_.abandon();
    pendingSound_.clear();
    if (progress_) progress_->breakLine();
    return {};
}

}  // namespace platform
