// Sample loading and conversion: how many bytes of each Sample are kept and whether it
// loops, then the sample data read from the module file into the chosen storage, converted to
// signed 8-bit (one byte per point, stereo data mixed to mono, 16-bit data reduced to its
// upper bytes) and followed by a 512-byte guard area: a copy of the loop's start for a
// looping sample, silence otherwise.
#pragma once

#include "player/loading/module.h"

#include <cstdint>

namespace player {

inline constexpr uint32_t kConventionalSampleLimit = 64000;
inline constexpr uint32_t kXmsSampleLimit = 0x0FFFFFFF;
inline constexpr uint32_t kXmsPieceBytes = 64000;

uint32_t sampleStorageLimit(const Module& m);

// Stored length and loop of one Sample for a storage limit (the rules of the loop decision).
// A ping-pong loop that its unrolled data would carry past the limit stays a forward loop.
void decideStoredLength(Sample& s, uint32_t limit);
// For every Sample of the Module; keeps the largest room a sample takes in the load context.
void decideStoredLengths();

// The bytes a Sample takes in memory before its guard area, for a Sample as decideStoredLength
// leaves it (before its data is converted): the stored length, and for an 8-bit ping-pong
// loop the mirrored points of it. 16-bit data needs nothing more: narrowed to 8 bits in place,
// it leaves room for the mirrored points in its own second half.
uint32_t sampleRoom(const Sample& s);
// What the unrolled ping-pong loops of the Module's Samples add to their file lengths under a
// storage limit (saturating), for the placement to ask before the storage is chosen.
uint32_t unrolledLoopBytes(const Module& m, uint32_t limit);

// XM: every Sample; other formats: those a pattern names, and for MOD, MTM and 669 only
// those with more than 4 stored bytes.
bool sampleIsLoaded(const Module& m, int sample);

// Converts `bytes` of raw sample data in place (`valid` of them came from the file, the rest
// become 0) by the Module's flags. Halves the Sample's lengths for stereo data (its left
// side in the first half, its right in the second) and again for 16-bit data.
void convertSampleData(const Module& m, Sample& s, uint8_t* data, uint32_t valid);
// Turns the (converted) ping-pong loop of a Sample into a forward loop that runs through it
// forward and then backward: after the loop's last point comes that point again and the ones
// before it down to the first, and then the loop starts again at its first. The data must have the room that
// sampleRoom gave the Sample before conversion. The loop length and the stored length grow
// to cover the mirrored points; a Sample without a ping-pong loop is left as it is.
void unrollPingPongLoop(Sample& s, uint8_t* data);
// Writes the 512-byte guard area after the (converted) data.
void padSample(const Sample& s, uint8_t* data);

// Reads, converts and pads every loaded Sample. Errors 34, 27, 30, 99 or a file error.
void loadSamples();

// Data end and loop start address of every loaded Sample in conventional or EMS storage,
// formed from the offset part of its data start.
void setSampleAddresses();

}  // namespace player
