// Programming one channel of the 8237 DMA pair for the sound card's ring buffer: the
// auto-initialising single-transfer read mode, and address, count and page for the whole
// buffer, refusing a buffer that would cross a DMA page (64 KB on channels 0-3, 128 KB on
// 5-7). Nothing is done before a successful sound card detection.
#pragma once

#include "platform/machine/types.h"

#include <cstdint>

namespace drivers {

// Channel 0-3: mask, mode (c and 3) or 0x58, command 0, unmask.
void setDmaMode8(uint8_t channel);
// Channel 4-7, on the second controller.
void setDmaMode16(uint8_t channel);

// Programs an 8-bit channel for `length` bytes at `buffer`. Returns true (page crossing,
// channel left unprogrammed) when fewer than length + 1 bytes are left in the buffer's 64 KB
// page; a buffer starting on a page boundary counts as having none left.
[[nodiscard]] bool programDma8(uint8_t channel, platform::FarPtr buffer, uint16_t length);
// Programs a 16-bit channel for `length` words; the page test is the same in words within
// the 128 KB page.
[[nodiscard]] bool programDma16(uint8_t channel, platform::FarPtr buffer, uint16_t length);

}  // namespace drivers
