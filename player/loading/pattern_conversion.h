// Pattern conversion: the pattern data of every pattern the order list uses is read from the
// module file and turned into the packed Pattern form, one heap block per pattern, and the
// order patterns are filled. MTM files build their patterns from shared tracks; the other
// formats go through the general path with one conversion per format.
#pragma once

#include "player/loading/module.h"

#include <cstdint>

namespace player {

struct ConvertedPattern {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
};

// Bytes of room that the work buffer keeps after the largest source pattern, so that a
// conversion in place may grow a pattern by that much.
inline constexpr uint32_t kWorkSlack = 64;

struct ModuleFile;

// One format's conversion of one pattern. `source` holds the pattern's source bytes (it may
// be converted in place, and kWorkSlack bytes after them are the work buffer's too);
// `scratch` is the scratch buffer of scratchBytes(largest source). `read`, when given, fetches
// a pattern whose source bytes do not lie in one piece at its file offset: it fills `work`
// with `sourceSize` bytes, returns how many the file gave, and reports file errors through
// the player's error number.
struct PatternFormat {
    uint32_t (*scratchBytes)(uint32_t largestSource);
    ConvertedPattern (*convert)(uint8_t* source, uint32_t sourceSize, int pattern, uint8_t* scratch,
                                uint32_t scratchSize);
    uint32_t (*read)(ModuleFile& file, int pattern, uint8_t* work, uint32_t sourceSize) = nullptr;
};

uint32_t xmScratchBytes(uint32_t largestSource);
ConvertedPattern convertXmPattern(uint8_t* source, uint32_t sourceSize, int pattern, uint8_t* scratch,
                                  uint32_t scratchSize);

uint32_t modScratchBytes(uint32_t largestSource);
uint32_t readModPattern(ModuleFile& file, int pattern, uint8_t* work, uint32_t sourceSize);
ConvertedPattern convertModPattern(uint8_t* source, uint32_t sourceSize, int pattern, uint8_t* scratch,
                                   uint32_t scratchSize);
ConvertedPattern convertS3mPattern(uint8_t* source, uint32_t sourceSize, int pattern, uint8_t* scratch,
                                   uint32_t scratchSize);
uint32_t scratchBytes669(uint32_t largestSource);
ConvertedPattern convert669Pattern(uint8_t* source, uint32_t sourceSize, int pattern, uint8_t* scratch,
                                   uint32_t scratchSize);

// The conversion of a format of the general path; null for MTM.
const PatternFormat* patternFormat(SourceFormat format);

// Stores a converted pattern (null data: zero bytes) in its own heap block and records it.
// False when the heap cannot hold it (the caller reports error 33).
bool storePattern(int pattern, const uint8_t* data, uint32_t size);

// The MTM path (its own file).
void convertMtmPatterns();

// The whole conversion step of a load: the preparation, then the MTM or the general path.
void convertPatterns();

}  // namespace player
