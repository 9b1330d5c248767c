#include "platform/capture/sound/wav_recording.h"

#include <cstdio>

namespace platform {

WavRecording::WavRecording(std::filesystem::path file) : file_(std::move(file)) {
    std::string error = wav_.open(file_);
    if (!error.empty()) throw HostStop(error, 1);
}

int WavRecording::finish(uint64_t) {
    std::string error = wav_.finish();
    if (error.empty()) return 0;
    std::fprintf(stderr, "%s: %s\n", file_.c_str(), error.c_str());
    return 1;
}

}  // namespace platform
