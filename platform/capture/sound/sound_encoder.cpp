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
    bool failed() const override { return wav_.writeFailed(); }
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
    if (name == "ogg") return SoundFileFormat::Vorbis;
    if (name == "opus") return SoundFileFormat::Opus;
    return std::nullopt;
}

std::optional<SoundFileFormat> soundFileFormatFor(const std::string& target) {
    if (target == "-") return SoundFileFormat::Wav;
    std::string extension = std::filesystem::path(target).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (extension == ".wav" || extension == ".wave") return SoundFileFormat::Wav;
    if (extension == ".flac") return SoundFileFormat::Flac;
    if (extension == ".ogg" || extension == ".oga") return SoundFileFormat::Vorbis;
    if (extension == ".opus") return SoundFileFormat::Opus;
    return std::nullopt;
}

uint32_t soundFileRateFor(SoundFileFormat format, uint32_t rate) {
    if (format != SoundFileFormat::Opus) return rate;
    for (uint32_t opus : {8000u, 12000u, 16000u, 24000u, 48000u})
        if (rate == opus) return rate;
    return 48000;
}

const char* soundFileFormatName(SoundFileFormat format) {
    switch (format) {
    case SoundFileFormat::Wav: return "wav";
    case SoundFileFormat::WavFloat: return "wav-float";
    case SoundFileFormat::Flac: return "flac";
    case SoundFileFormat::Vorbis: return "ogg";
    case SoundFileFormat::Opus: return "opus";
    }
    return "wav";
}

namespace {

std::unique_ptr<SoundEncoder> makeFileEncoder(SoundFileFormat format, std::FILE* file, bool seekable) {
    if (format == SoundFileFormat::Wav || format == SoundFileFormat::WavFloat)
        return std::make_unique<WavEncoder>(file, seekable, format == SoundFileFormat::WavFloat);
#if SKV_FLAC
    return makeSndfileEncoder(format, file, seekable);
#else
    return nullptr;
#endif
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
