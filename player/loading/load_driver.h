// The load driver: `loadModule` turns a module file into a ready-to-play Module, running the
// load steps in a fixed order and stopping at the first that reports an error, which then
// gives back everything the load took (the heap back to the mark taken at the start, the XMS
// block, the EMS handles). Results: the player's error number, the loaded flag, after error
// 99 the load message, and after a load of a cut file its warning.
#pragma once

#include "platform/services/heap.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace player {

inline constexpr uint32_t kLoadHeapReserve = 66316;  // beyond the output buffer, for a load
inline constexpr size_t kFileNameLength = 80;
inline constexpr size_t kLoadMessageLength = 80;

// The playback side's steps of a load (the mixer's tables, the output buffer and the volume
// table, and the settings after a load), which playback gives the load it asks for
// (playback::loadModule). A step left null is skipped, and the output buffer then counts as
// 0 bytes. A step reports failure through the player's error number.
struct PlaybackLoadSteps {
    uint32_t (*outputBufferBytes)() = nullptr;
    void (*allocateMixerTables)() = nullptr;   // after the heap mark
    void (*setUpOutputBuffers)() = nullptr;    // after the format's loader
    void (*buildVolumeTable)() = nullptr;      // after the pattern conversion
    void (*applyAfterLoadSettings)() = nullptr;  // amplification 31, smoothing passes 1, no interpolation
};
// No playback steps: the Module alone, to be described or measured, not played.
inline constexpr PlaybackLoadSteps kLoadOnly{};

// Loads the file with the playback steps given: playback::loadModule for a Module to play,
// kLoadOnly for one to look at.
void loadModule(std::string_view fileName, const PlaybackLoadSteps& steps);

bool moduleLoaded();
const std::string& loadMessage();
// What a successful load lacks: set when the file ends inside its patterns or samples, which
// then play as far as the file holds them ("the file ends inside sample 12; 3 samples are
// silent"). Empty after a load of a whole file and after a failed load.
const std::string& loadWarning();
void setLoadMessage(std::string_view text);
const std::string& moduleFileName();

// Gives back everything of the current load or Module: EMS areas and handles, the heap down
// to the load's mark, the XMS block. Harmless when called again. The loaded flag is cleared.
void releaseModule();

}  // namespace player
