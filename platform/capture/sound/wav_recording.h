// A run's sound recorded as a WAV file: what the card played, as it played it. The file is
// written under a temporary name and appears under its own when the run has ended well.
#pragma once

#include "platform/capture/sound/wav_file.h"
#include "platform/machine/recorder.h"

#include <filesystem>

namespace platform {

class WavRecording : public Recorder {
public:
    // Opens the file. Throws HostStop when it cannot.
    explicit WavRecording(std::filesystem::path file);

    void soundPlayed(const int16_t* samples, size_t frames, SoundFormat format, int64_t) override {
        wav_.write(samples, frames, format);
    }
    std::string finish(uint64_t refreshes) override;
    std::string abandon() override;

    uint64_t framesWritten() const { return wav_.framesWritten(); }

private:
    std::filesystem::path file_;
    WavWriter wav_;
};

}  // namespace platform
