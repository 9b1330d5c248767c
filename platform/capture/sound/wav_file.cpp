#include "platform/capture/sound/wav_file.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>

namespace platform {

namespace {

// The bits of an IEEE 754 single (the web build's C++ library has no std::bit_cast).
uint32_t floatBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// The RIFF size field limits a file to 4 GB; past that the sizes say "as large as possible".
constexpr uint32_t kHeaderBytes = 44, kFloatHeaderBytes = 58;

void put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    put16(p, uint16_t(v));
    put16(p + 2, uint16_t(v >> 16));
}

}  // namespace

std::string WavWriter::open(const std::string& target) {
    abandon();
    if (std::string error = output_.open(target, true); !error.empty()) return error;
    start(output_.file(), output_.seekable(), false);
    return {};
}

void WavWriter::attach(std::FILE* file, bool seekable, bool floatSamples) {
    abandon();
    start(file, seekable, floatSamples);
}

void WavWriter::start(std::FILE* file, bool seekable, bool floatSamples) {
    file_ = file;
    floatSamples_ = floatSamples;
    formatSet_ = false;
    frames_ = 0;
    declared_ = 0;
    writeError_ = 0;
    seekable_ = seekable;
    headerWritten_ = false;
    // A file gets its header now and its sizes at the end; a stream waits for the format.
    if (seekable_) writeHeader();
}

void WavWriter::failed() {
    if (writeError_ == 0) writeError_ = errno != 0 ? errno : EIO;
}

void WavWriter::declareFrames(uint64_t frames) {
    if (!seekable_ && !headerWritten_) declared_ = frames;
}

void WavWriter::writeHeader() {
    // A float file's format chunk has its extension size, and a fact chunk holds its length in
    // frames, as non-PCM WAV files have them.
    const uint32_t headerBytes = floatSamples_ ? kFloatHeaderBytes : kHeaderBytes;
    const uint64_t maxData = 0xFFFFFFFFull - headerBytes;
    std::array<uint8_t, kFloatHeaderBytes> h{};
    const bool sized = seekable_ || declared_ > 0;
    uint64_t data = std::min<uint64_t>((seekable_ ? frames_ : declared_) * format_.channels * sampleBytes(), maxData);
    std::memcpy(&h[0], "RIFF", 4);
    put32(&h[4], sized ? uint32_t(data + headerBytes - 8) : 0xFFFFFFFFu);
    std::memcpy(&h[8], "WAVEfmt ", 8);
    put32(&h[16], floatSamples_ ? 18 : 16);
    put16(&h[20], floatSamples_ ? 3 : 1);  // IEEE float or PCM
    put16(&h[22], format_.channels);
    put32(&h[24], format_.rate);
    put32(&h[28], format_.rate * format_.channels * sampleBytes());
    put16(&h[32], uint16_t(format_.channels * sampleBytes()));
    put16(&h[34], uint16_t(8 * sampleBytes()));
    size_t at = 36;
    if (floatSamples_) {
        put16(&h[36], 0);
        std::memcpy(&h[38], "fact", 4);
        put32(&h[42], 4);
        const uint64_t frames = data / (uint64_t(format_.channels) * sampleBytes());
        put32(&h[46], sized ? uint32_t(frames) : 0xFFFFFFFFu);
        at = 50;
    }
    std::memcpy(&h[at], "data", 4);
    put32(&h[at + 4], sized ? uint32_t(data) : 0xFFFFFFFFu);
    if (seekable_ && std::fseek(file_, 0, SEEK_SET) != 0) failed();
    if (std::fwrite(h.data(), 1, headerBytes, file_) != headerBytes) failed();
    headerWritten_ = true;
}

void WavWriter::write(const int16_t* samples, size_t frames, SoundFormat format) {
    // After a failed write nothing more is tried: a stream whose reader stopped reading is not
    // waited on again.
    if (!file_ || frames == 0 || writeError_ != 0) return;
    // A stream of a declared length holds that many frames, not one more.
    if (declared_ > 0) {
        if (frames_ >= declared_) return;
        frames = size_t(std::min<uint64_t>(frames, declared_ - frames_));
    }
    if (!formatSet_) {
        format_ = format;
        formatSet_ = true;
        if (!seekable_) writeHeader();
    }
    if (format.channels == format_.channels && std::endian::native == std::endian::little && !floatSamples_) {
        // The host's samples are the file's bytes.
        size_t count = frames * format.channels;
        if (std::fwrite(samples, 2, count, file_) != count) failed();
        frames_ += frames;
        return;
    }
    std::array<int16_t, 1024> laid;
    const size_t framesPerChunk = laid.size() / 2;
    for (size_t done = 0; done < frames;) {
        size_t n = std::min(frames - done, framesPerChunk);
        for (size_t i = 0; i < n; ++i) {
            const int16_t* in = samples + (done + i) * format.channels;
            int16_t left = in[0], right = format.channels == 2 ? in[1] : in[0];
            if (format_.channels == 2) {
                laid[2 * i] = left;
                laid[2 * i + 1] = right;
            } else {
                laid[i] = int16_t((int(left) + int(right)) >> 1);
            }
        }
        writeFrames(laid.data(), n * format_.channels);
        done += n;
    }
    frames_ += frames;
}

void WavWriter::writeFrames(const int16_t* samples, size_t values) {
    std::array<uint8_t, 4096> bytes;
    for (size_t i = 0; i < values; ++i) {
        if (floatSamples_) put32(&bytes[4 * i], floatBits(float(samples[i]) / 32768.0f));
        else put16(&bytes[2 * i], uint16_t(samples[i]));
    }
    const size_t size = values * sampleBytes();
    if (std::fwrite(bytes.data(), 1, size, file_) != size) failed();
}

std::string WavWriter::finish() {
    if (!file_) return {};
    if (writeError_ == 0 && (seekable_ || !headerWritten_)) writeHeader();
    // ... and not one less: the few frames a render's end fell short of are silence.
    if (!seekable_ && declared_ > frames_ && formatSet_) {
        const std::array<int16_t, 512> silence{};
        while (writeError_ == 0 && frames_ < declared_) {
            const size_t n = size_t(std::min<uint64_t>(declared_ - frames_, silence.size() / 2));
            write(silence.data(), n, SoundFormat{format_.rate, 2});
        }
    }
    if (seekable_ && std::fseek(file_, 0, SEEK_END) != 0) failed();
    if (std::fflush(file_) != 0) failed();
    const bool owned = file_ == output_.file();
    file_ = nullptr;
    if (writeError_ != 0) {
        output_.discard();
        return "cannot write the sound file: " + systemReason(writeError_);
    }
    return owned ? output_.commit() : std::string();
}

void WavWriter::abandon() {
    file_ = nullptr;
    output_.discard();
}

}  // namespace platform
