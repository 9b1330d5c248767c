// Writes 16-bit PCM WAV files (or 32-bit float ones holding the same samples, each exactly
// sample / 32768): the header first with the sizes left open, the samples as they
// come, and the sizes filled in when the file is finished. The same samples give the same
// bytes. A stream that cannot be gone back over (a pipe) gets its header with the first
// block, its sizes set to 0xFFFFFFFF as streaming WAV readers expect, or to the length the
// writer was told it will have.
#pragma once

#include "platform/capture/common/output_file.h"
#include "platform/machine/host.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace platform {

class WavWriter {
public:
    WavWriter() = default;
    ~WavWriter() { abandon(); }
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Writes `target` ("-" for standard output) through an OutputFile: a file appears under its
    // name only when finish() has completed it. Empty string on success, else why the file
    // cannot be written.
    std::string open(const std::string& target);
    // Writes into a file opened by the caller, who closes it after finish(); `seekable` false
    // for a stream. `floatSamples`: 32-bit float samples instead of 16-bit ones.
    void attach(std::FILE* file, bool seekable, bool floatSamples = false);
    bool isOpen() const { return file_ != nullptr; }
    // A stream's length in frames, known before it starts: its header states it, and the
    // stream is cut or padded with silence to it (a reader that trusts the header then reads
    // it to its end without a warning). Only before the first write; files state their own.
    void declareFrames(uint64_t frames);

    // The first block sets the file's rate and channels; a later block in another channel
    // layout is mixed down or doubled to it (a rate change is written as it comes).
    void write(const int16_t* samples, size_t frames, SoundFormat format);
    // Fills in the header (and puts an opened file in place); empty string on success, else
    // why not, with the system's reason for the first write that failed. Harmless when called
    // again.
    std::string finish();
    // Stops writing; an opened file is removed (one attached to stays the caller's).
    void abandon();

    uint64_t framesWritten() const { return frames_; }
    // A write has failed; finish() will say why.
    bool writeFailed() const { return writeError_ != 0; }

private:
    void start(std::FILE* file, bool seekable, bool floatSamples);
    void failed();  // notes errno of the first failed write
    void writeHeader();
    void writeFrames(const int16_t* samples, size_t values);
    uint32_t sampleBytes() const { return floatSamples_ ? 4 : 2; }

    std::FILE* file_ = nullptr;
    SoundFormat format_;
    bool formatSet_ = false;
    uint64_t frames_ = 0;
    uint64_t declared_ = 0;  // a stream's length in frames, when known; 0: not known
    int writeError_ = 0;
    OutputFile output_;  // the file open() made
    bool seekable_ = true;
    bool headerWritten_ = false;
    bool floatSamples_ = false;
};

}  // namespace platform
