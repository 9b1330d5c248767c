#include "platform/capture/frames/frame_recording.h"

#include "platform/machine/host.h"

#include <cinttypes>

namespace platform {

namespace {

std::FILE* startList(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::FILE* csv = std::fopen((folder / "frames.csv").c_str(), "w");
    if (!csv) throw HostStop("cannot write frames into " + folder.string(), 1);
    std::fputs("frame,seconds\n", csv);
    return csv;
}

}  // namespace

FrameRecording::FrameRecording(const std::filesystem::path& folder, std::shared_ptr<ScreenPicture> screen,
                               std::shared_ptr<RecordingProgress> progress)
    : screen_(std::move(screen)), progress_(std::move(progress)), files_(folder), csv_(startList(folder)) {}

FrameRecording::~FrameRecording() {
    if (csv_) std::fclose(csv_);
}

void FrameRecording::refresh(int64_t when, uint64_t refresh) {
    screen_->take(*machine_, graphics_, refresh);
    std::string error = files_.add(frameNumber_, screen_->indices(), screen_->width(), screen_->height(),
                                   screen_->palette(), screen_->colours());
    if (!error.empty()) throw HostStop(error, 1);
    std::fprintf(csv_, "%" PRIu64 ",%.6f\n", frameNumber_, double(when) / 1e9);
    ++frameNumber_;
}

uint64_t FrameRecording::picturesEncoded() {
    files_.finish();
    return files_.encodedPictures();
}

int FrameRecording::finish(uint64_t) {
    std::string error = files_.finish();
    std::fflush(csv_);
    if (error.empty()) return 0;
    if (progress_) progress_->breakLine();
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
}

}  // namespace platform
