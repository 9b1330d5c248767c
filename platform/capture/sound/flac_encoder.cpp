#include "platform/capture/sound/flac_encoder.h"

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>

namespace platform {

namespace {

int sndfileFormat(SoundFileFormat format) {
    switch (format) {
    case SoundFileFormat::Vorbis: return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    case SoundFileFormat::Opus: return SF_FORMAT_OGG | SF_FORMAT_OPUS;
    default: return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    }
}

// libsndfile writes straight to the file's descriptor, through virtual IO so that a stream
// (no seeking back to the stream header) is written as well as a file.
class FlacEncoder : public SoundEncoder {
public:
    FlacEncoder(int format, std::FILE* file, bool seekable) : sfFormat_(format), file_(file), seekable_(seekable) {}
    ~FlacEncoder() override { close(); }

    void write(const int16_t* samples, size_t frames, SoundFormat format) override {
        if (frames == 0 || failed_) return;  // a stream that stopped taking bytes is not waited on again
        if (!sound_ && !open(format)) return;
        if (format.channels == format_.channels) {
            put(samples, frames);
            return;
        }
        std::array<int16_t, 1024> laid;
        for (size_t done = 0; done < frames;) {
            const size_t n = std::min(frames - done, laid.size() / 2);
            for (size_t i = 0; i < n; ++i) {
                const int16_t* in = samples + (done + i) * format.channels;
                const int16_t left = in[0], right = format.channels == 2 ? in[1] : in[0];
                if (format_.channels == 2) {
                    laid[2 * i] = left;
                    laid[2 * i + 1] = right;
                } else {
                    laid[i] = int16_t((int(left) + int(right)) >> 1);
                }
            }
            put(laid.data(), n);
            done += n;
        }
    }

    std::string finish() override {
        // A render that wrote nothing is still a FLAC file: an empty one.
        if (!sound_ && !failed_) open(format_);
        const bool closed = close();
        if (!closed && writeError_ == 0) writeError_ = errno;
        if (failed_ || !closed)
            return error_.empty() ? std::string("cannot write the sound file: ") +
                                        std::strerror(writeError_ ? writeError_ : EIO)
                                  : error_;
        return {};
    }
    uint64_t framesWritten() const override { return frames_; }
    bool failed() const override { return failed_; }
    void setTags(const SoundTags& tags) override { tags_ = tags; }

private:
    bool open(SoundFormat format) {
        format_ = format;
        SF_INFO info{};
        info.samplerate = int(format.rate);
        info.channels = format.channels;
        info.format = sfFormat_;
        SF_VIRTUAL_IO io{};
        io.get_filelen = [](void* self) -> sf_count_t { return static_cast<FlacEncoder*>(self)->length(); };
        io.seek = [](sf_count_t offset, int whence, void* self) -> sf_count_t {
            return static_cast<FlacEncoder*>(self)->seek(offset, whence);
        };
        io.read = [](void*, sf_count_t, void*) -> sf_count_t { return 0; };
        io.write = [](const void* data, sf_count_t bytes, void* self) -> sf_count_t {
            return static_cast<FlacEncoder*>(self)->writeBytes(data, bytes);
        };
        io.tell = [](void* self) -> sf_count_t { return static_cast<FlacEncoder*>(self)->tell(); };
        sound_ = sf_open_virtual(&io, SFM_WRITE, &info, this);
        if (!sound_) {
            failed_ = true;
            error_ = std::string("cannot write the sound file: ") + sf_strerror(nullptr);
            return false;
        }
        for (const auto& [kind, text] : {std::pair{SF_STR_TITLE, &tags_.title}, std::pair{SF_STR_SOFTWARE, &tags_.software},
                                         std::pair{SF_STR_COMMENT, &tags_.comment}})
            if (!text->empty()) sf_set_string(sound_, kind, text->c_str());
        return true;
    }

    void put(const int16_t* samples, size_t frames) {
        if (sf_writef_short(sound_, samples, sf_count_t(frames)) != sf_count_t(frames)) failed_ = true;
        frames_ += frames;
    }

    bool close() {
        if (!sound_) return true;
        const bool ok = sf_close(sound_) == 0;
        sound_ = nullptr;
        return ok && std::fflush(file_) == 0;
    }

    // The virtual IO. A stream only goes forward: the encoder's last act, going back to fill
    // in the stream header's length, is let pass unwritten (a streamed FLAC file says its
    // length is not known).
    sf_count_t writeBytes(const void* data, sf_count_t bytes) {
        if (!seekable_ && position_ != end_) {
            position_ += bytes;
            return bytes;
        }
        if (failed_) return bytes;
        const size_t written = std::fwrite(data, 1, size_t(bytes), file_);
        if (written != size_t(bytes)) {
            if (!failed_) writeError_ = errno;
            failed_ = true;
        }
        position_ += sf_count_t(written);
        end_ = std::max(end_, position_);
        return sf_count_t(written);
    }
    sf_count_t seek(sf_count_t offset, int whence) {
        sf_count_t target = whence == SEEK_SET ? offset : whence == SEEK_CUR ? position_ + offset : end_ + offset;
        if (target == position_) return position_;
        if (target < 0 || (seekable_ && std::fseek(file_, long(target), SEEK_SET) != 0)) return -1;
        position_ = target;
        return position_;
    }
    sf_count_t tell() const { return position_; }
    sf_count_t length() const { return end_; }

    int sfFormat_;
    std::FILE* file_;
    bool seekable_;
    SoundTags tags_;
    SNDFILE* sound_ = nullptr;
    SoundFormat format_;
    bool failed_ = false;
    int writeError_ = 0;  // errno of the first failed write
    std::string error_;
    uint64_t frames_ = 0;
    sf_count_t position_ = 0, end_ = 0;
};

}  // namespace

std::unique_ptr<SoundEncoder> makeSndfileEncoder(SoundFileFormat format, std::FILE* file, bool seekable) {
    // The build's formats, as libsndfile lists them.
    SF_INFO probe{};
    probe.samplerate = 48000;
    probe.channels = 2;
    probe.format = sndfileFormat(format);
    if (!sf_format_check(&probe)) return nullptr;
    return std::make_unique<FlacEncoder>(probe.format, file, seekable);
}

}  // namespace platform
