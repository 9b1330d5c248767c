#include "platform/capture/sound/resampling_encoder.h"

#include <soxr.h>

#include <algorithm>
#include <string>
#include <vector>

namespace platform {

namespace {

class ResamplingEncoder : public SoundEncoder {
public:
    ResamplingEncoder(std::unique_ptr<SoundEncoder> inner, uint32_t rate) : inner_(std::move(inner)), rate_(rate) {}
    ~ResamplingEncoder() override {
        if (soxr_) soxr_delete(soxr_);
    }

    void write(const int16_t* samples, size_t frames, SoundFormat format) override {
        if (frames == 0 || !error_.empty()) return;
        if (!started_) start(format);
        if (format.rate == rate_ && !soxr_) {
            inner_->write(samples, frames, format);
            return;
        }
        if (!soxr_) return;
        // In the first block's channel layout.
        const int16_t* in = samples;
        if (format.channels != channels_) {
            laid_.resize(frames * channels_);
            for (size_t i = 0; i < frames; ++i) {
                const int16_t left = samples[i * format.channels];
                const int16_t right = format.channels == 2 ? samples[i * 2 + 1] : left;
                if (channels_ == 2) {
                    laid_[2 * i] = left;
                    laid_[2 * i + 1] = right;
                } else {
                    laid_[i] = int16_t((int(left) + int(right)) >> 1);
                }
            }
            in = laid_.data();
        }
        process(in, frames);
    }

    std::string finish() override {
        if (soxr_ && error_.empty()) process(nullptr, 0);
        std::string inner = inner_->finish();
        return error_.empty() ? inner : error_;
    }
    uint64_t framesWritten() const override { return inner_->framesWritten(); }
    bool failed() const override { return !error_.empty() || inner_->failed(); }
    // The length at the file's rate of what comes at the card's: known once the first block
    // says that rate.
    void declareFrames(uint64_t frames) override { declaredAtSource_ = frames; }
    void setTags(const SoundTags& tags) override { inner_->setTags(tags); }

private:
    void start(SoundFormat format) {
        started_ = true;
        channels_ = format.channels;
        if (declaredAtSource_ > 0)
            inner_->declareFrames((declaredAtSource_ * rate_ + format.rate / 2) / format.rate);
        if (format.rate == rate_) return;
        const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        // One thread: the same input gives the same bytes.
        const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
        soxr_error_t error = nullptr;
        soxr_ = soxr_create(format.rate, rate_, channels_, &error, &io, &quality, &runtime);
        if (error) {
            error_ = std::string("cannot resample to ") + std::to_string(rate_) + " Hz: " + error;
            soxr_ = nullptr;
        }
    }

    // `frames` frames in (none: the end, whose tail the resampler gives out).
    void process(const int16_t* in, size_t frames) {
        const SoundFormat out{rate_, channels_};
        const bool flushing = in == nullptr;
        size_t offered = 0;
        do {
            const size_t room = std::max<size_t>(4096, frames * 2 * rate_ / 8000 + 64);
            output_.resize(room * channels_);
            size_t used = 0, made = 0;
            const int16_t* from = flushing ? nullptr : in + offered * channels_;
            if (soxr_error_t e = soxr_process(soxr_, from, frames - offered, &used, output_.data(), room, &made)) {
                error_ = std::string("cannot resample: ") + e;
                return;
            }
            offered += used;
            if (made > 0) inner_->write(output_.data(), made, out);
            if (flushing && made == 0) return;
        } while (flushing || offered < frames);
    }

    std::unique_ptr<SoundEncoder> inner_;
    uint32_t rate_;
    uint8_t channels_ = 2;
    bool started_ = false;
    uint64_t declaredAtSource_ = 0;
    soxr_t soxr_ = nullptr;
    std::string error_;
    std::vector<int16_t> laid_, output_;
};

}  // namespace

std::unique_ptr<SoundEncoder> makeResamplingEncoder(std::unique_ptr<SoundEncoder> inner, uint32_t rate) {
    return std::make_unique<ResamplingEncoder>(std::move(inner), rate);
}

}  // namespace platform
