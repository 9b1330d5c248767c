// Finding the Sound Blaster and learning its configuration: the DSP reset handshake at the
// five usual base ports, the DSP version, and the interrupt line and DMA channels, from the
// card's mixer on a 16-bit card (DSP 4) and from the BLASTER environment variable on older
// cards. The result configures the DSP, DMA and interrupt drivers and decides the output
// width and modes the player offers.
//
// Detection says what failed as a CardError; the player keeps it in its error number.
#pragma once

#include "drivers/sound_card_errors.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace drivers {


// The card as detection found it. Until a detection succeeds `ready` is false, and the DSP,
// DMA and interrupt-controller operations that use this configuration do nothing.
struct SoundCardConfig {
    uint16_t base = 0;
    uint16_t resetPort = 0;          // base + 6
    uint16_t readDataPort = 0;       // base + 0x0A
    uint16_t writePort = 0;          // base + 0x0C: commands and data; bit 7 read = busy
    uint16_t readStatusPort = 0;     // base + 0x0E: bit 7 = data ready
    uint16_t mixerAddressPort = 0;   // base + 4
    uint16_t mixerDataPort = 0;      // base + 5
    uint16_t acknowledge16Port = 0;  // base + 0x0F
    uint16_t acknowledgePort = 0;    // read once by every interrupt: base + 0x0F (16-bit card) or + 0x0E
    std::string dspVersion;          // e.g. "4.05"
    char dspMajor = 0;               // its first character, compared as text ('2', '3', '4')
    uint8_t interruptLine = 0;
    uint8_t dma8 = 0;                // 8-bit DMA channel
    uint8_t dma16 = 0;               // 16-bit DMA channel, 0 = none
    bool ready = false;

    // DSP version 4 and above: 16-bit output.
    bool sixteenBitCard() const { return dspMajor > '3'; }
};

// The configuration of this program run (fresh for every machine).
SoundCardConfig& soundCard();

// Probes 0x220, 0x200, 0x210, 0x230, 0x240 and configures the card; says what failed.
CardError detectSoundCard();
// Command 0xE1 and two reads: "major.minor", the minor with two digits.
std::string readDspVersion();
// The reset handshake at `base`: 1 and 0 to the reset port, then 0xAA to read. True when
// the DSP answered.
bool resetDsp(uint16_t base);
// The program's environment: the value of the first entry that begins with `name` (letter
// case ignored), after the spaces and "=" that follow the name; empty when there is none.
std::string environmentValue(std::string_view name);

}  // namespace drivers
