// The file formats a render is written in: 16-bit WAV, 32-bit float WAV (the card's 16-bit
// samples, each exactly sample / 32768), and FLAC, Ogg Vorbis and Opus through libsndfile
// (where its build has them), chosen by name or by the target's extension.
#pragma once

#include "platform/machine/host.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace platform {

enum class SoundFileFormat { Wav, WavFloat, Flac, Vorbis, Opus };

// The names and extensions, for messages: "wav, wav-float, flac, ogg, opus".
inline constexpr const char* kSoundFileFormatNames = "wav, wav-float, flac, ogg, opus";
inline constexpr const char* kSoundFileExtensions = ".wav, .flac, .ogg (Vorbis), .opus";

// "wav", "wav-float", "flac", "ogg" or "opus"; nothing for another name.
std::optional<SoundFileFormat> soundFileFormatNamed(const std::string& name);
// By the target's extension (any case): .wav, .flac, .ogg or .oga (Vorbis), .opus; "-" is WAV;
// nothing for another extension or none.
std::optional<SoundFileFormat> soundFileFormatFor(const std::string& target);
const char* soundFileFormatName(SoundFileFormat format);
// The rate a format must have instead of `rate` (Opus plays 8000, 12000, 16000, 24000 or
// 48000 Hz); `rate` itself for the others.
uint32_t soundFileRateFor(SoundFileFormat format, uint32_t rate);

// What a file says about the sound in it, where its format has tags (FLAC, Ogg).
struct SoundTags {
    std::string title;     // the song's title
    std::string software;  // what made it: the tracker the module was saved with
    std::string comment;   // where it came from: the module's file name
};

class SoundEncoder {
public:
    virtual ~SoundEncoder() = default;
    // The first block sets the file's rate and channels; a later block in another channel
    // layout is mixed down or doubled to it.
    virtual void write(const int16_t* samples, size_t frames, SoundFormat format) = 0;
    // Before the first write: the tags of a format that has them.
    virtual void setTags(const SoundTags& /*tags*/) {}
    // The stream will hold this many frames (at the file's rate), told before the first write:
    // a format that states its length in its header states it.
    virtual void declareFrames(uint64_t /*frames*/) {}
    // A write has failed: the file cannot be complete, and finish() says why. Later writes
    // are let go.
    virtual bool failed() const = 0;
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
