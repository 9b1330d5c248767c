// FLAC through libsndfile, for renders in the FLAC format.
#pragma once

#include "platform/capture/sound/sound_encoder.h"

#include <cstdio>
#include <memory>

namespace platform {

// Writes into `file` (which the caller closes after finish); `seekable` false for a stream.
std::unique_ptr<SoundEncoder> makeFlacEncoder(std::FILE* file, bool seekable);

}  // namespace platform
