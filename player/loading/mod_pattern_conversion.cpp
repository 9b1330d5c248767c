// The MOD conversion: each 4-byte cell of a MOD pattern becomes an unpacked cell in place,
// with its period turned into a note through the period table and its effect checked; the
// unpacked pattern is then packed. Patterns stored otherwise than row after row (Startrekker's
// 8-channel halves, the tracks of Soundtracker 2.6 and Ice Tracker) are read into that form.

#include "player/loading/file_cut.h"
#include "player/loading/load_context.h"
#include "player/loading/module_file.h"
#include "player/loading/pattern_conversion.h"
#include "player/loading/unpacked_pattern.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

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
    if (instrument != 0) noteNamedSlot(instrument);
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

constexpr int kFlt8Channels = 8;
constexpr uint32_t kFlt8HalfBytes = unpackedPatternBytes(kModTrackChannels);

// Channels 0..3 of all 64 rows, then channels 4..7: turned into rows of 8 channels in place.
void joinFlt8Halves(uint8_t* pattern) {
    std::array<uint8_t, 2 * kFlt8HalfBytes> halves;
    std::memcpy(halves.data(), pattern, halves.size());
    constexpr uint32_t halfRow = kModTrackChannels * kUnpackedCellBytes;
    for (int row = 0; row < kDefaultRows; ++row) {
        uint8_t* to = pattern + uint32_t(row) * 2 * halfRow;
        std::memcpy(to, halves.data() + uint32_t(row) * halfRow, halfRow);
        std::memcpy(to + halfRow, halves.data() + kFlt8HalfBytes + uint32_t(row) * halfRow, halfRow);
    }
}

// The four tracks of an order position, each 64 rows of one channel, into rows of 4 channels.
// A track number past the file's tracks is an empty track.
uint32_t readTracks(ModuleFile& file, int pattern, uint8_t* work) {
    const LoadContext& c = loadContext();
    std::array<uint8_t, kModTrackBytes> track;
    uint32_t got = 0;
    for (int ch = 0; ch < kModTrackChannels; ++ch) {
        const uint32_t number = c.modTracks[size_t(pattern * kModTrackChannels + ch)];
        uint32_t read = kModTrackBytes;
        if (number >= c.modTrackCount) {
            track.fill(0);
        } else {
            if (!seekModuleFile(file, c.modTrackDataOffset + number * kModTrackBytes)) return got;
            readRecords(file, track.data(), kModTrackBytes, &read);
            if (!playerError().ok()) return got;
        }
        got += read;
        for (int row = 0; row < kDefaultRows; ++row)
            std::memcpy(work + (uint32_t(row) * kModTrackChannels + uint32_t(ch)) * kUnpackedCellBytes,
                        track.data() + uint32_t(row) * kUnpackedCellBytes, kUnpackedCellBytes);
    }
    return got;
}

}  // namespace

uint32_t readModPattern(ModuleFile& file, int pattern, uint8_t* work, uint32_t sourceSize) {
    const LoadContext& c = loadContext();
    if (c.modPatterns == ModPatterns::Tracks) return readTracks(file, pattern, work);
    uint32_t got = 0;
    if (!seekModuleFile(file, c.patternFileOffset.get(pattern))) return 0;
    readRecords(file, work, sourceSize, &got);
    if (c.modPatterns == ModPatterns::Flt8Halves && sourceSize == unpackedPatternBytes(kFlt8Channels)) joinFlt8Halves(work);
    return got;
}

uint32_t modScratchBytes(uint32_t largestSource) {
    return std::max(largestSource / 2 + largestSource, packedPatternBound(currentModule().lastChannel + 1));
}

ConvertedPattern convertModPattern(uint8_t* source, uint32_t sourceSize, int, uint8_t* scratch, uint32_t scratchSize) {
    Module& m = currentModule();
    int channels = m.lastChannel + 1;
    const uint32_t allCells = unpackedPatternBytes(channels) / kUnpackedCellBytes;
    const uint32_t cells = std::min(sourceSize / kUnpackedCellBytes, allCells);
    for (uint32_t i = 0; i < allCells; ++i) {
        uint8_t* b = source + i * kUnpackedCellBytes;
        // Cells past the source's end (a pattern the file ends inside) are empty.
        UnpackedCell c = i < cells ? convertCell(b, m) : UnpackedCell{};
        b[0] = c.note, b[1] = c.instrument, b[2] = c.effect, b[3] = c.parameter;
    }
    return {scratch, packUnpackedPattern(source, channels, scratch, scratchSize)};
}

}  // namespace player
