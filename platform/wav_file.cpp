#include "platform/wav_file.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>

namespace platform {

namespace {

constexpr uint32_t kHeaderBytes = 44;
// The RIFF size field limits a file to 4 GB; past that the sizes say "as large as possible".
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - kHeaderBytes;

void put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    put16(p, uint16_t(v));
    put16(p + 2, uint16_t(v >> 16));
}

}  // namespace

std::string WavWriter::open(const std::filesystem::path& path) {
    finish();
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) return "cannot write " + path.string() + ": " + std::strerror(errno);
    formatSet_ = false;
    frames_ = 0;
    failed_ = false;
    owned_ = seekable_ = true;
    writeHeader();
    return {};
}

void WavWriter::attach(std::FILE* file, bool seekable) {
    finish();
    file_ = file;
    formatSet_ = false;
    frames_ = 0;
    failed_ = false;
    owned_ = false;
    seekable_ = seekable;
    headerWritten_ = false;
    // A file gets its header now and its sizes at the end; a stream waits for the format.
    if (seekable_) writeHeader();
}

void WavWriter::writeHeader() {
    std::array<uint8_t, kHeaderBytes> h{};
    uint64_t data = std::min<uint64_t>(frames_ * format_.channels * 2, kMaxDataBytes);
    std::memcpy(&h[0], "RIFF", 4);
    put32(&h[4], seekable_ ? uint32_t(data + kHeaderBytes - 8) : 0xFFFFFFFFu);
    std::memcpy(&h[8], "WAVEfmt ", 8);
    put32(&h[16], 16);
    put16(&h[20], 1);  // PCM
    put16(&h[22], format_.channels);
    put32(&h[24], format_.rate);
    put32(&h[28], format_.rate * format_.channels * 2);
    put16(&h[32], uint16_t(format_.channels * 2));
    put16(&h[34], 16);
    std::memcpy(&h[36], "data", 4);
    put32(&h[40], seekable_ ? uint32_t(data) : 0xFFFFFFFFu);
    if (seekable_ && std::fseek(file_, 0, SEEK_SET) != 0) failed_ = true;
    if (std::fwrite(h.data(), 1, h.size(), file_) != h.size()) failed_ = true;
    headerWritten_ = true;
}

void WavWriter::write(const int16_t* samples, size_t frames, SoundFormat format) {
    if (!file_ || frames == 0) return;
    if (!formatSet_) {
        format_ = format;
        formatSet_ = true;
        if (!seekable_) writeHeader();
    }
    if (format.channels == format_.channels && std::endian::native == std::endian::little) {
        // The host's samples are the file's bytes.
        size_t count = frames * format.channels;
        if (std::fwrite(samples, 2, count, file_) != count) failed_ = true;
        frames_ += frames;
        return;
    }
    std::array<uint8_t, 4096> bytes;
    size_t perFrame = size_t(format_.channels) * 2;
    size_t framesPerChunk = bytes.size() / perFrame;
    for (size_t done = 0; done < frames;) {
        size_t n = std::min(frames - done, framesPerChunk);
        for (size_t i = 0; i < n; ++i) {
            const int16_t* in = samples + (done + i) * format.channels;
            int16_t left = in[0], right = format.channels == 2 ? in[1] : in[0];
            uint8_t* out = &bytes[i * perFrame];
            if (format_.channels == 2) {
                put16(out, uint16_t(left));
                put16(out + 2, uint16_t(right));
            } else {
                put16(out, uint16_t(int16_t((int(left) + int(right)) >> 1)));
            }
        }
        if (std::fwrite(bytes.data(), 1, n * perFrame, file_) != n * perFrame) failed_ = true;
        done += n;
    }
    frames_ += frames;
}

std::string WavWriter::finish() {
    if (!file_) return {};
    if (seekable_ || !headerWritten_) writeHeader();
    if (seekable_) std::fseek(file_, 0, SEEK_END);
    bool bad = failed_ || std::fflush(file_) != 0;
    if (owned_) bad = std::fclose(file_) != 0 || bad;
    file_ = nullptr;
    return bad ? "the sound file could not be written completely" : "";
}

}  // namespace platform
