// The picture store: decoded intro pictures parked in extended memory between loading and
// showing, one 63 KB block of the XMS driver per slot (slots 1 to 3).
//
// Without an XMS driver, or when its block cannot be had, a slot keeps its picture in a
// 64000-byte heap block instead. A slot that holds nothing fetches as black (index 0).
#pragma once

#include "platform/machine/types.h"

#include <cstdint>
#include <string_view>

namespace display {

inline constexpr int kPictureSlots = 3;

// Start-up: looks up the XMS driver (interrupt 0x2F, 4300h and 4310h).
void pictureStoreStartUp();

// Store picture: decodes the file (this also fills the shared Palette) and parks its pixels
// in the slot. A slot stored again gives its previous block back first.
void storePicture(std::string_view fileName, int slot);
// Fetch picture: copies the slot's 64000 bytes into a block of at least that size.
void fetchPicture(int slot, platform::FarPtr destination);
// Release picture: gives the slot's block back; harmless on an empty slot.
void releasePicture(int slot);

// Where a slot's picture is held, for the tests.
enum class PictureHolder { Empty, ExtendedMemory, ConventionalMemory };
PictureHolder pictureHolder(int slot);
uint16_t pictureHandle(int slot);

}  // namespace display
