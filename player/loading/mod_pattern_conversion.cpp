// The MOD conversion: each 4-byte cell of a MOD pattern becomes an unpacked cell in place,
// with its period turned into a note through the period table and its effect checked; the
// unpacked pattern is then packed.

#include "player/loading/pattern_conversion.h"
#include "player/loading/unpacked_pattern.h"

#include <algorithm>
#include <cstdlib>

namespace player {

namespace {

// The note index whose period (in quarters) is nearest to a MOD period. The scan runs from
// the highest note down and ends at the first entry farther away than the best so far; of
// two entries equally near, the higher note wins.
uint8_t noteForPeriod(int period) {
    int best = 0, bestDistance = -1;
    for (int n = kNoteCount - 1; n >= 0; --n) {
        int distance = std::abs(period - kPeriodTable[size_t(n)] / 4);
        if (bestDistance < 0 || distance < bestDistance) {
            best = n;
            bestDistance = distance;
        } else if (distance > bestDistance) {
            break;
        }
    }
    return uint8_t(best);
}

// Removes or limits what this player would play wrongly. `sample` is the cell's valid sample
// or null.
void checkEffect(uint8_t& e, uint8_t& p, const Sample* sample) {
    auto drop = [&] { e = 0, p = 0; };
    switch (e) {
    case effect::kPortamentoUp:
    case effect::kPortamentoDown:
        if (p == 0) e = 0;
        break;
    case effect::kSetVolume: p = std::min<uint8_t>(p, 64); break;
    case effect::kTonePortamentoVolumeSlide:
    case effect::kVibratoVolumeSlide:
    case effect::kVolumeSlide:
        if ((p & 0x0F) && (p >> 4)) drop();
        break;
    case effect::kSampleOffset:
        if (sample && uint32_t(p) * 256 >= sample->length) drop();
        break;
    case effect::kPatternBreak:
        if (p > 0x63) drop();
        break;
    case effect::kSetSpeedTempo:
        if (p == 0) e = 0;
        break;
    // A jump past the last order stays: trackers end the song there (or start it again when
    // it loops), and so does the sequencer.
    case effect::kExtended: {
        uint8_t sub = p >> 4;
        if (sub == 0x0 || sub == 0x8 || sub == 0xF) drop();  // filter, unused, invert loop
        break;
    }
    default: break;
    }
}

UnpackedCell convertCell(const uint8_t* b, Module& m) {
    int instrument = (b[0] & 0xF0) | (b[2] >> 4);
    int period = (b[0] & 0x0F) * 256 + b[1];
    uint8_t e = b[2] & 0x0F, p = b[3];
    if (instrument > m.instrumentCount) instrument = 0;
    const Sample* sample = nullptr;
    if (instrument != 0 && m.samples[size_t(instrument - 1)].length != 0) sample = &m.samples[size_t(instrument - 1)];
    if (period < kLowestPeriod || period > kHighestPeriod) period = 0;
    if (e != 0 || p != 0) checkEffect(e, p, sample);

    UnpackedCell cell;
    cell.effect = e;
    cell.parameter = p;
    if (sample) {
        int index = instrument - 1;
        m.instrumentUsed[size_t(index)] = true;
        cell.instrument = uint8_t(index * 2);
    }
    if (period != 0) cell.note = uint8_t(noteForPeriod(period) * 2);
    return cell;
}

}  // namespace

uint32_t modScratchBytes(uint32_t largestSource) {
    return std::max(largestSource / 2 + largestSource, packedPatternBound(currentModule().lastChannel + 1));
}

ConvertedPattern convertModPattern(uint8_t* source, uint32_t sourceSize, int, uint8_t* scratch, uint32_t scratchSize) {
    Module& m = currentModule();
    int channels = m.lastChannel + 1;
    uint32_t cells = std::min(sourceSize, unpackedPatternBytes(channels)) / kUnpackedCellBytes;
    for (uint32_t i = 0; i < cells; ++i) {
        uint8_t* b = source + i * kUnpackedCellBytes;
        UnpackedCell c = convertCell(b, m);
        b[0] = c.note, b[1] = c.instrument, b[2] = c.effect, b[3] = c.parameter;
    }
    return {scratch, packUnpackedPattern(source, channels, scratch, scratchSize)};
}

}  // namespace player
