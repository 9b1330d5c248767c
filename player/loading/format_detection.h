// Format detection: the first bytes of the module file and its name choose the loader. MOD
// signatures stand at byte 1080, or at 1464 for the tracks of Soundtracker 2.6 and Ice Tracker.
#pragma once

#include "player/loading/mod_signatures.h"
#include "player/loading/module.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace player {

inline constexpr uint32_t kDetectionBytes = kModHeaderBytes;

// The loader the signature tests choose, in their order, for bytes read from the start of
// the file (fewer than kDetectionBytes when the file is shorter). 669 is tried before the name test:
// `nameSaysMod` tells whether the upper-cased name contains ".MOD" or ".NST".
enum class Detected { S3m, Mtm, Xm, Mod, Try669, Unknown };
Detected detectBySignature(const uint8_t* bytes, size_t count);
bool nameSaysMod(std::string_view upperCaseName);

// Reads the detection buffer and runs the chosen loader, leaving the error number.
void detectFormatAndLoad();

}  // namespace player
