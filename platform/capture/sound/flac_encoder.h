// FLAC, Ogg Vorbis and Opus through libsndfile, with their tags.
#pragma once

#include "platform/capture/sound/sound_encoder.h"

#include <cstdio>
#include <memory>

namespace platform {

// Writes into `file` (which the caller closes after finish); `seekable` false for a stream.
// Null when libsndfile's build cannot write the format.
std::unique_ptr<SoundEncoder> makeSndfileEncoder(SoundFileFormat format, std::FILE* file, bool seekable);

}  // namespace platform
