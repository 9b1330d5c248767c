// A run recorded as one video file: every display refresh is a frame and the card's sound its
// audio track, both on the machine's clock. The last screen stays on for a tail after the
// program's end, its cursor blinking on.
#pragma once

#include "platform/capture/common/recording_progress.h"
#include "platform/capture/picture/screen_picture.h"
#include "platform/capture/video/video_writer.h"
#include "platform/machine/recorder.h"

#include <memory>
#include <vector>

namespace platform {

class VideoRecording : public Recorder {
public:
    // Opens the file (its frame rate is the display's). Throws HostStop when it cannot.
    // `screen` may be shared with other recorders of the same run; `progress` may be null.
    VideoRecording(VideoSettings settings, double tailSeconds, std::shared_ptr<ScreenPicture> screen,
                   std::shared_ptr<RecordingProgress> progress);

    void attach(Machine& machine) override { machine_ = &machine; }
    void videoModeSet(bool graphics) override { graphics_ = graphics; }
    void refresh(int64_t when, uint64_t refresh) override;
    void soundPlayed(const int16_t* samples, size_t frames, SoundFormat format, int64_t now) override;
    // Writes the tail and completes the file; a signal during either gives the video up.
    std::string finish(uint64_t refreshes) override;
    std::string abandon() override;

private:
    void flushSound();
    void writeFrame();  // the picture screen_ took last

    VideoSettings settings_;
    double tailSeconds_;
    std::shared_ptr<ScreenPicture> screen_;
    std::shared_ptr<RecordingProgress> progress_;
    VideoWriter video_;
    Machine* machine_ = nullptr;
    bool graphics_ = false;
    // Sound handed over at one instant, waiting for the instant to pass: it all ends then.
    std::vector<int16_t> pendingSound_;
    SoundFormat pendingFormat_;
    int64_t pendingEnd_ = 0;
};

}  // namespace platform
