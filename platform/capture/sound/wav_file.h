// Writes 16-bit PCM WAV files (or 32-bit float ones holding the same samples, each exactly
// sample / 32768): the header first with the sizes left open, the samples as they
// come, and the sizes filled in when the file is finished. The same samples give the same
// bytes. A stream that cannot be gone back over (a pipe) gets its header with the first
// block, its sizes set to 0xFFFFFFFF as streaming WAV readers expect, or to the length the
// writer was told it will have.
#pragma once

#include "platform/machine/host.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace platform {

class WavWriter {
public:
    WavWriter() = default;
    ~WavWriter() { finish(); }
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Empty string on success, else why the file cannot be written.
    std::string open(const std::filesystem::path& path);
    // Writes into a file opened by the caller, who closes it after finish(); `seekable` false
    // for a stream. `floatSamples`: 32-bit float samples instead of 16-bit ones.
    void attach(std::FILE* file, bool seekable, bool floatSamples = false);
    // A stream whose length is known before it starts (before the first write): its header
    // states that many frames, as readers that check the length (sox) want, and it holds that
    // many, cut or filled with silence at its end.
    void declareFrames(uint64_t frames);
    bool isOpen() const { return file_ != nullptr; }

    // The first block sets the file's rate and channels; a later block in another channel
    // layout is mixed down or doubled to it (a rate change is written as it comes).
    void write(const int16_t* samples, size_t frames, SoundFormat format);
    // Fills in the header; empty string on success. Harmless when called again.
    std::string finish();

    uint64_t framesWritten() const { return frames_; }

private:
    void writeHeader();
    void writeFrames(const int16_t* samples, size_t values);
    // A write failed: the first failure's reason (errno) is the one reported.
    void fail();
    uint32_t sampleBytes() const { return floatSamples_ ? 4 : 2; }

    std::FILE* file_ = nullptr;
    SoundFormat format_;
    bool formatSet_ = false;
    uint64_t frames_ = 0;
    uint64_t declared_ = 0;  // a stream's length in frames, when known; 0: not known
    bool failed_ = false;
    int error_ = 0;
    bool owned_ = true;
    bool seekable_ = true;
    bool headerWritten_ = false;
    bool floatSamples_ = false;
};

}  // namespace platform
