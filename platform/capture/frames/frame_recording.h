// A run recorded as picture files: every display refresh as FOLDER/frame_NNNNNN.png (320x200
// with the DAC's colours in graphics, 720x400 with the 16 text colours for the text screen),
// and FOLDER/frames.csv listing each frame's number and time. Each frame file appears when it is
// complete; the list appears last, when the run has ended well. A run that fails keeps the
// frames from the first to the last one before any that is missing, and says how many.
#pragma once

#include "platform/capture/common/recording_progress.h"
#include "platform/capture/common/staged_file.h"
#include "platform/capture/frames/frame_files.h"
#include "platform/capture/picture/screen_picture.h"
#include "platform/machine/recorder.h"

#include <cstdio>
#include <filesystem>
#include <memory>

namespace platform {

class FrameRecording : public Recorder {
public:
    // Makes the folder and starts the list. Throws HostStop when it cannot. `screen` may be
    // shared with other recorders of the same run; `progress` may be null.
    FrameRecording(const std::filesystem::path& folder, std::shared_ptr<ScreenPicture> screen,
                   std::shared_ptr<RecordingProgress> progress);
    ~FrameRecording() override;

    void attach(Machine& machine) override { machine_ = &machine; }
    void videoModeSet(bool graphics) override { graphics_ = graphics; }
    void refresh(int64_t when, uint64_t refresh) override;
    std::string finish(uint64_t refreshes) override;
    std::string abandon() override;

    uint64_t framesWritten() const { return frameNumber_; }
    // Waits for the frame files queued so far; the pictures among them that were encoded.
    uint64_t picturesEncoded();

private:
    void removeFolderIfEmpty();  // one this recording made, that nothing was written into

    std::filesystem::path folder_;
    bool createdFolder_ = false;
    std::shared_ptr<ScreenPicture> screen_;
    std::shared_ptr<RecordingProgress> progress_;
    FrameFiles files_;
    StagedFile list_;  // frames.csv
    std::FILE* csv_ = nullptr;
    Machine* machine_ = nullptr;
    bool graphics_ = false;
    uint64_t frameNumber_ = 0;
};

}  // namespace platform
