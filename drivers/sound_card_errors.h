// What the sound card's detection can fail with, and the words for it. The numbers are the
// ones a caller of the player reads in its error number.
#pragma once

#include <cstdint>
#include <string_view>

namespace drivers {

enum class CardError : uint16_t {
    None = 0,
    BlasterValue = 10,     // BLASTER has no usable " I" or " D" field
    NoCard = 11,           // no base port answered the DSP reset
    InterruptSelect = 12,  // 16-bit card names none of the lines 2, 5, 7, 10
    DspVersion = 13,       // DSP major version below 2
    NoBlaster = 14,        // no (or an empty) BLASTER on a version 2 or 3 card
};

std::string_view cardErrorText(CardError error);

}  // namespace drivers
