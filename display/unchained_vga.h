// The VGA's unchained 256-colour mode: four planes addressed in parallel, two 320x200 pages
// flipped through the CRT controller's start address, latched copies that move four pixels
// per byte, and the indexed register access the mode is set up with.
//
// Pixel (x, y) of a page lives in plane x mod 4 at byte 80 y + x div 4 from the page start.
#pragma once

#include <cstdint>

namespace display::unchained {

inline constexpr uint16_t kPageBytes = 16000;  // one page, per plane
inline constexpr uint16_t kBytesPerRow = 80;

// Ports of the colour adapter and the register indexes the unit uses.
inline constexpr uint16_t kSequencerIndex = 0x3C4, kSequencerData = 0x3C5;
inline constexpr uint16_t kGraphicsIndex = 0x3CE, kGraphicsData = 0x3CF;
inline constexpr uint16_t kCrtcIndex = 0x3D4, kCrtcData = 0x3D5;
inline constexpr uint16_t kInputStatus1 = 0x3DA;
inline constexpr uint8_t kSeqMapMask = 0x02, kSeqMemoryMode = 0x04;
inline constexpr uint8_t kGcReadMapSelect = 0x04, kGcMode = 0x05;
inline constexpr uint8_t kCrtcStartHigh = 0x0C, kCrtcStartLow = 0x0D;
inline constexpr uint8_t kCrtcUnderline = 0x14, kCrtcModeControl = 0x17;
inline constexpr uint8_t kAllPlanes = 0x0F;
inline constexpr uint8_t kGcWriteMode0 = 0x40, kGcWriteMode1 = 0x41;  // 256-colour shift kept on

// Indexed registers: write the index, then read or write the data port. A read-modify-write
// clears the bits of `clear` and then sets those of `set`.
uint8_t readRegister(uint16_t indexPort, uint8_t index);
void writeRegister(uint16_t indexPort, uint8_t index, uint8_t value);
void modifyRegister(uint16_t indexPort, uint8_t index, uint8_t clear, uint8_t set);
inline void setMapMask(uint8_t mask) { writeRegister(kSequencerIndex, kSeqMapMask, mask); }

// The CPU's view of the video window at A000:0000.
uint8_t readVideo(uint16_t offset);
void writeVideo(uint16_t offset, uint8_t value);

// The offset, 0 or 16000, of the page being drawn (and shown next).
uint16_t& drawPage();

// Mode 13h, then chain-4 and odd/even off, all planes enabled, all 256 KB cleared,
// double-word addressing off and byte addressing on.
void setUnchainedMode();
// Puts the draw page into the start address and switches the draw page to the other one.
// The new start takes effect at the next retrace.
void showDrawPage();
// Until the start of the next vertical retrace (never inside the current one).
void waitForVerticalRetrace();
// Copies a page (16000 bytes per plane) inside the window in write mode 1: each byte read
// loads the four latches and each byte written stores them, so one byte moves four pixels.
void copyPageLatched(uint16_t destination, uint16_t source);

}  // namespace display::unchained
