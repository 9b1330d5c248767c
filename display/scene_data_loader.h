// The scene data file loader: a 256-colour run-length-coded picture in the PCX layout,
// decoded as one linear stream straight into video memory (from offset 0 upward, wrapping
// within the 64 KB window), and its colour table into a palette table that a second
// operation loads into the DAC through the BIOS.
#pragma once

#include "platform/machine/types.h"

#include <cstdint>
#include <string_view>

namespace display {

inline constexpr uint16_t kSceneReadChunk = 65521;
inline constexpr uint32_t kPcxHeaderBytes = 128;
inline constexpr uint32_t kPcxColourTableBytes = 768;
inline constexpr uint8_t kPcxColourTableMarker = 12;
inline constexpr uint8_t kPcxMinimumVersion = 5;

// The start-up step: output segment := 0xA000. It also takes the palette table (768 bytes,
// all zero) from the bottom of the heap, where it stays for the program's run.
void setSceneDataOutputSegment();

// Opens, decodes and closes the file (at most 79 characters of the name are used). No
// result: the outcome is in the load-failed flag, and a failure also puts one warning line
// on standard error.
void loadScenePicture(std::string_view fileName);

// BIOS interrupt 0x10, AX = 0x1012: DAC registers 0..255 from the 768 bytes at `table`.
void setDacBlock(platform::FarPtr table);

bool sceneLoadFailed();
platform::FarPtr scenePaletteTable();  // 768 bytes of 6-bit components
uint16_t sceneOutputOffset();          // where the next decoded byte would go

}  // namespace display
