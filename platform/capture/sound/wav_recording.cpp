#include "platform/capture/sound/wav_recording.h"

namespace platform {

WavRecording::WavRecording(std::filesystem::path file) : file_(std::move(file)) {
    std::string error = wav_.open(file_.string());
    if (!error.empty()) throw HostStop(file_.string() + ": " + error, 1);
}

std::string WavRecording::finish(uint64_t) {
    std::string error = wav_.finish();
    return error.empty() ? error : file_.string() + ": " + error;
}

std::string WavRecording::abandon() {
    wav_.abandon();
    return {};
}

}  // namespace platform
