// The sound card's interrupt line on the two cascaded 8259 controllers: its vector (line + 8
// for 0-7, line + 0x68 for 8-15), installing a handler in place of the previous one through
// the DOS vector services, masking and unmasking, and the specific end of interrupt.
#pragma once

#include "platform/machine/types.h"

#include <cstdint>

namespace drivers {

uint8_t vectorOfLine(uint8_t line);

// Saves the line's vector in `saved`, sets it to `handler` and unmasks the line.
void hookSoundLine(uint8_t line, platform::FarPtr handler, platform::FarPtr& saved);
// Puts `saved` back and masks the line.
void unhookSoundLine(uint8_t line, platform::FarPtr saved);
// Specific end of interrupt for the card's line (0x60 + n; on the second controller also
// 0x62 to the first for the cascade). Nothing before a successful sound card detection.
void endOfInterrupt(uint8_t line);

}  // namespace drivers
