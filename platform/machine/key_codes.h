// BIOS key words (scan code of the standard keyboard in the high byte, character in the low
// byte) for the keys a host can deliver, and the names the key scripts use.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// The key word for a character typed on a US keyboard; nothing for characters it has no key for.
std::optional<uint16_t> keyForCharacter(char c);

// A script name: a single character, or space, enter, esc, tab, backspace, f1..f10, up, down,
// left, right, home, end, pgup, pgdn, ins, del.
std::optional<uint16_t> keyForName(std::string_view name);

// Scan codes of keys without a character.
inline constexpr uint8_t kScanF1 = 0x3B, kScanUp = 0x48, kScanDown = 0x50, kScanLeft = 0x4B, kScanRight = 0x4D;
inline constexpr uint8_t kScanHome = 0x47, kScanEnd = 0x4F, kScanPageUp = 0x49, kScanPageDown = 0x51;
inline constexpr uint8_t kScanInsert = 0x52, kScanDelete = 0x53;

inline constexpr uint16_t extendedKey(uint8_t scan) { return uint16_t(scan << 8); }

}  // namespace platform
