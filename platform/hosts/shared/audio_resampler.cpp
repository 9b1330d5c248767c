#include "platform/hosts/shared/audio_resampler.h"

namespace platform {

void AudioResampler::fetch(SoundSource& source) {
    if (read_ == available_) {
        SoundFormat f;
        available_ = source.pullSound(buffer_.data(), buffer_.size() / 2, f);
        read_ = 0;
        format_ = f;
        step_ = double(f.rate) / double(outputRate_);
    }
    previous_[0] = next_[0];
    previous_[1] = next_[1];
    if (available_ == 0) return;
    const int16_t* frame = &buffer_[read_ * format_.channels];
    next_[0] = frame[0];
    next_[1] = format_.channels == 2 ? frame[1] : frame[0];
    ++read_;
}

void AudioResampler::render(SoundSource& source, int16_t* out, size_t frames) {
    for (size_t i = 0; i < frames; ++i) {
        for (int c = 0; c < 2; ++c)
            out[2 * i + c] = int16_t(previous_[c] + (next_[c] - previous_[c]) * position_);
        position_ += step_;
        while (position_ >= 1.0) {
            position_ -= 1.0;
            fetch(source);
        }
    }
}

}  // namespace platform
