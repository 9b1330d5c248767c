// The file formats a render is written in: 16-bit WAV, 32-bit float WAV (the card's 16-bit
// samples, each exactly sample / 32768) and FLAC through libsndfile, chosen by name or by the
// target's extension.
#pragma once

#include "platform/machine/host.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace platform {

enum class SoundFileFormat { Wav, WavFloat, Flac };

// "wav", "wav-float" or "flac"; nothing for another name.
std::optional<SoundFileFormat> soundFileFormatNamed(const std::string& name);
// By the target's extension: ".flac" is FLAC, anything else (and "-") WAV.
SoundFileFormat soundFileFormatFor(const std::string& target);
const char* soundFileFormatName(SoundFileFormat format);

class SoundEncoder {
public:
    virtual ~SoundEncoder() = default;
    // The first block sets the file's rate and channels; a later block in another channel
    // layout is mixed down or doubled to it.
    virtual void write(const int16_t* samples, size_t frames, SoundFormat format) = 0;
    // The stream will hold this many frames (at the file's rate), told before the first write:
    // a format that states its length in its header states it.
    virtual void declareFrames(uint64_t /*frames*/) {}
    // Ends the stream; empty string on success.
    virtual std::string finish() = 0;
    virtual uint64_t framesWritten() const = 0;
};

// Writes into `file` (which the caller closes after finish); `seekable` false for a stream.
// `rate`: the file's rate, every block resampled to it (0: the first block's rate). Null when
// this build cannot write the format (or resample).
std::unique_ptr<SoundEncoder> makeSoundEncoder(SoundFileFormat format, std::FILE* file, bool seekable,
                                               uint32_t rate = 0);

}  // namespace platform
