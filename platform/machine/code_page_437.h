// Code page 437, the PC's character set: the character each byte shows on the text screen.
#pragma once

#include <cstdint>

namespace platform {

// The Unicode character that code page 437 shows for byte `c` (below 0x80, ASCII).
char32_t cp437ToUnicode(uint8_t c);

}  // namespace platform
