#include "platform/capture/frames/frame_recording.h"

#include "platform/machine/host.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>

namespace platform {

FrameRecording::FrameRecording(const std::filesystem::path& folder, std::shared_ptr<ScreenPicture> screen,
                               std::shared_ptr<RecordingProgress> progress)
    : folder_(folder), screen_(std::move(screen)), progress_(std::move(progress)), files_(folder) {
    std::error_code ec;
    createdFolder_ = std::filesystem::create_directories(folder, ec);
    std::string error = list_.create(folder / "frames.csv", true);
    if (error.empty() && !(csv_ = ::fdopen(list_.descriptor(), "w"))) error = systemReason(errno);
    if (!error.empty()) {
        list_.discard();
        removeFolderIfEmpty();
        throw HostStop("cannot write frames into " + folder.string() + ": " + error, 1);
    }
    list_.releaseDescriptor();
    std::fputs("frame,seconds\n", csv_);
}

FrameRecording::~FrameRecording() {
    if (csv_) abandon();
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

std::string FrameRecording::finish(uint64_t) {
    std::string error = files_.finish();
    if (error.empty()) {
        // The list goes in place last, once every frame it names is.
        int listError = std::fflush(csv_) != 0 ? errno : 0;
        if (std::fclose(csv_) != 0 && listError == 0) listError = errno;
        csv_ = nullptr;
        if (listError == 0) error = list_.commit();
        else error = "cannot write: " + systemReason(listError);
        if (error.empty()) return {};
        error = (folder_ / "frames.csv").string() + ": " + error;
    }
    return error + "; " + abandon();
}

std::string FrameRecording::abandon() {
    if (csv_) std::fclose(csv_);
    csv_ = nullptr;
    list_.discard();
    const uint64_t complete = files_.abandon();
    std::error_code ec;
    if (complete == 0 || !std::filesystem::is_directory(folder_, ec)) {
        removeFolderIfEmpty();
        return "no frame is complete";
    }
    char range[64];
    std::snprintf(range, sizeof range, "frames 0 to %" PRIu64, complete - 1);
    return std::string(range) + " are complete in " + folder_.string();
}

void FrameRecording::removeFolderIfEmpty() {
    std::error_code ec;
    if (createdFolder_ && std::filesystem::is_empty(folder_, ec)) std::filesystem::remove(folder_, ec);
}

}  // namespace platform
