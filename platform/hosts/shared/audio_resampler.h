// Turns the sound card's output (its own rate, mono or stereo) into stereo frames at the
// audio device's rate by linear interpolation, pulling the card as it needs more. Runs on the
// audio device's thread; it never allocates.
#pragma once

#include "platform/machine/host.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace platform {

class AudioResampler {
public:
    explicit AudioResampler(uint32_t outputRate) : outputRate_(outputRate) {}

    void render(SoundSource& source, int16_t* out, size_t frames);

private:
    void fetch(SoundSource& source);

    uint32_t outputRate_;
    double position_ = 0;  // between the previous and the next input frame, 0..1
    double step_ = 1;
    int16_t previous_[2] = {0, 0}, next_[2] = {0, 0};
    std::array<int16_t, 512> buffer_{};
    SoundFormat format_;
    size_t available_ = 0, read_ = 0;
};

}  // namespace platform
