#include "player/playback/fine_volume_table.h"

#include "player/playback/mixer.h"

#include <algorithm>
#include <climits>

namespace playback {

namespace {

int16_t limited(int64_t v) { return int16_t(std::clamp<int64_t>(v, -32768, 32767)); }

// A row's scale G: (w x numerator + divisor / 2) / divisor.
int64_t rowScale(int fineVolume, int64_t numerator, int64_t divisor) {
    return (int64_t(fineVolume) * numerator + divisor / 2) / divisor;
}

int64_t scaleNumerator(uint8_t amplification, uint32_t lastChannel, bool stereo) {
    return int64_t(amplification) << (volumeTableShift(lastChannel, stereo) + 16);
}

int64_t scaleDivisor(uint32_t lastChannel) { return 31 * (int64_t(lastChannel) + 1) * kFineSteps; }

// Scales up to this keep |S| x G + 2^15 within 32 bits for every byte (and the entries
// within 16 bits): amplifications and channel counts as songs have them.
constexpr int64_t kNarrowScale = (INT32_MAX - 0x8000) / 128;

// The entries of one row: the bytes 0..127, and 128..255 as the negatives of 128..1; in 32
// bits where the scale allows, so that the loops run in vectors.
void buildRow(int16_t* row, int64_t scale) {
    if (scale <= kNarrowScale) {
        // |S| x G + 2^15 by sums; the negative bytes mirror the positive ones.
        const int32_t g = int32_t(scale);
        int32_t sum = 0x8000;
        for (int s = 0; s < 128; ++s, sum += g) row[s] = int16_t(sum >> 16);
        row[128] = int16_t(-(sum >> 16));
        for (int s = 1; s < 128; ++s) row[256 - s] = int16_t(-row[s]);
        return;
    }
    for (int s = 0; s < 128; ++s) row[s] = limited((s * scale + 0x8000) >> 16);
    for (int s = 128; s < 256; ++s) row[s] = limited(-(((256 - s) * scale + 0x8000) >> 16));
}

}  // namespace

int16_t fineVolumeEntry(int fineVolume, uint8_t sampleByte, uint8_t amplification, uint32_t lastChannel, bool stereo) {
    const int64_t scale = rowScale(fineVolume, scaleNumerator(amplification, lastChannel, stereo), scaleDivisor(lastChannel));
    const int s = int8_t(sampleByte);
    const int64_t q = ((s < 0 ? -s : s) * scale + 0x8000) >> 16;
    return limited(s < 0 ? -q : q);
}

void buildFineVolumeTable(int16_t* table, uint8_t amplification, uint32_t lastChannel, bool stereo) {
    const int64_t numerator = scaleNumerator(amplification, lastChannel, stereo), divisor = scaleDivisor(lastChannel);
    for (int w = 0; w < kFineRows; ++w) buildRow(table + w * 256, rowScale(w, numerator, divisor));
}

}  // namespace playback
