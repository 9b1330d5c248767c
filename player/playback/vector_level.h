// Which vector instructions the mixer's fast paths may use. The processor's own level is
// found once; the mixer keeps the level it uses in its state, so that a test can lower it
// and check every path it has against the plain one on the same processor.
#pragma once

#include <cstdint>

namespace playback::vectors {

enum class Level : uint8_t {
    None,    // the plain routines only
    Avx2,    // the interpolating spans and the smoothing filter
    Avx512,  // also the plain spans, the source points' table values and the output (F, BW, VL, VBMI)
};

// The highest level the processor (and this build) has.
Level processorLevel();

}  // namespace playback::vectors
