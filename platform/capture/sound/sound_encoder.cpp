#include "platform/capture/sound/sound_encoder.h"

#include "platform/capture/sound/wav_file.h"
#if SKV_FLAC
#include "platform/capture/sound/flac_encoder.h"
#endif
#if SKV_SOXR
#include "platform/capture/sound/resampling_encoder.h"
#endif

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <vector>

namespace platform {

namespace {

class WavEncoder : public SoundEncoder {
public:
    WavEncoder(std::FILE* file, bool seekable, bool floatSamples) { wav_.attach(file, seekable, floatSamples); }
    void write(const int16_t* samples, size_t frames, SoundFormat format) override {
        wav_.write(samples, frames, format);
    }
    void declareFrames(uint64_t frames) override { wav_.declareFrames(frames); }
    std::string finish() override { return wav_.finish(); }
    uint64_t framesWritten() const override { return wav_.framesWritten(); }

private:
    platform::WavWriter wav_;
};


}  // namespace

std::optional<SoundFileFormat> soundFileFormatNamed(const std::string& name) {
    if (name == "wav") return SoundFileFormat::Wav;
    if (name == "wav-float") return SoundFileFormat::WavFloat;
    if (name == "flac") return SoundFileFormat::Flac;
    return std::nullopt;
}

SoundFileFormat soundFileFormatFor(const std::string& target) {
    std::string extension = std::filesystem::path(target).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension == ".flac" ? SoundFileFormat::Flac : SoundFileFormat::Wav;
}

const char* soundFileFormatName(SoundFileFormat format) {
    switch (format) {
    case SoundFileFormat::Wav: return "wav";
    case SoundFileFormat::WavFloat: return "wav-float";
    case SoundFileFormat::Flac: return "flac";
    }
    return "wav";
}

namespace {

std::unique_ptr<SoundEncoder> makeFileEncoder(SoundFileFormat format, std::FILE* file, bool seekable) {
#if SKV_FLAC
    if (format == SoundFileFormat::Flac) return makeFlacEncoder(file, seekable);
#else
    if (format == SoundFileFormat::Flac) return nullptr;
#endif
    return std::make_unique<WavEncoder>(file, seekable, format == SoundFileFormat::WavFloat);
}

}  // namespace

std::unique_ptr<SoundEncoder> makeSoundEncoder(SoundFileFormat format, std::FILE* file, bool seekable, uint32_t rate) {
    std::unique_ptr<SoundEncoder> encoder = makeFileEncoder(format, file, seekable);
    if (!encoder || rate == 0) return encoder;
#if SKV_SOXR
    return makeResamplingEncoder(std::move(encoder), rate);
#else
    return nullptr;
#endif
}

}  // namespace platform
