// The fine volume table of fine volume steps: a row (one entry a sample byte, as a row of
// the volume table) every 64th of a volume step.
#pragma once

#include <cstdint>

namespace playback {

// The entry for w 64ths of a step: with the row's scale
// G = round(w x A x 2^(k - 13) x 2^16 / (31 x C x 64)), sign(S) x ((|S| x G + 2^15) >> 16),
// limited to 16 bits (at w = 64 v the volume table's entry, but rounded where it cuts).
int16_t fineVolumeEntry(int fineVolume, uint8_t sampleByte, uint8_t amplification, uint32_t lastChannel, bool stereo);

// All kFineRows rows of the table.
void buildFineVolumeTable(int16_t* table, uint8_t amplification, uint32_t lastChannel, bool stereo);

}  // namespace playback
