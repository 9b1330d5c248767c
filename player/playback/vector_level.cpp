#include "player/playback/vector_level.h"

namespace playback::vectors {

namespace {

Level detect() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi"))
        return Level::Avx512;
    if (__builtin_cpu_supports("avx2")) return Level::Avx2;
#endif
    return Level::None;
}

}  // namespace

Level processorLevel() {
    // A fact of the processor, the same for every machine of the program run.
    static const Level level = detect();
    return level;
}

}  // namespace playback::vectors
