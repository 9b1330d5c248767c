// A sound file at any rate: the card's output, at the rate the card mixed it, brought to the
// file's rate by libsoxr (high quality: flat to 91 % of the lower Nyquist frequency, 125 dB
// stop band) before the file's own encoder takes it.
#pragma once

#include "platform/capture/sound/sound_encoder.h"

#include <cstdint>
#include <memory>

namespace platform {

// `inner` gets every block at `rate`; blocks that come at `rate` already pass unchanged.
std::unique_ptr<SoundEncoder> makeResamplingEncoder(std::unique_ptr<SoundEncoder> inner, uint32_t rate);

}  // namespace platform
