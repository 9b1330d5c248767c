// The 669 conversion: 64 rows of 8 three-byte cells become packed Pattern rows with the
// note, the sample, the volume nibble scaled to 0..64 and the command translated.

#include "player/loading/file_cut.h"
#include "player/loading/pattern_conversion.h"
#include "player/loading/pattern_writer.h"

#include <array>
#include <cstddef>

namespace player {

namespace {

constexpr uint32_t kCellBytes = 3;
constexpr uint8_t kVolumeOnly = 0xFE;   // first byte: no note, a volume change alone
constexpr uint8_t kEmpty = 0xFF;        // first byte: no note and no volume; third: no command
constexpr uint8_t kFrequencyAdjust = 3;
constexpr uint8_t kLastCommand = 5;
constexpr int kNoteBase = 23;           // 669 note 0 is note index 23
constexpr int kChannels = 8;

// 669 commands 0..5; command 3 is translated apart.
constexpr std::array<uint8_t, kLastCommand + 1> k669Commands = {
    effect::kPortamentoUp,    // 0: portamento up
    effect::kPortamentoDown,  // 1: portamento down
    effect::kTonePortamento,  // 2: tone portamento
    effect::kExtended,        // 3: frequency adjust, as a fine slide
    effect::kVibrato,         // 4: vibrato
    effect::kSetSpeedTempo,   // 5: set speed
};

void writeCell(PatternWriter& w, int channel, const uint8_t* b, Module& m) {
    bool pair = false, hasVolume = false, hasEffect = false;
    uint8_t note = kNoNote, instrument = kNoInstrument, volume = 0, code = 0, parameter = 0;
    if (b[0] < kVolumeOnly) {
        pair = true;
        note = uint8_t(((b[0] >> 2) + kNoteBase) * 2);
        int index = ((b[0] & 3) << 4) | (b[1] >> 4);
        if (index < m.instrumentCount) {
            noteNamedSlot(index + 1);
            m.instrumentUsed[size_t(index)] = true;
            if (m.samples[size_t(index)].length != 0) instrument = uint8_t(index * 2);
        }
    }
    if (b[0] != kEmpty) {
        hasVolume = true;
        volume = uint8_t((b[1] & 0x0F) * 64 / 15);
    }
    uint8_t command = b[2] >> 4, x = b[2] & 0x0F;
    if (b[2] != kEmpty && command <= kLastCommand) {
        hasEffect = true;
        code = k669Commands[command];
        parameter = x;
        if (command == kFrequencyAdjust) parameter = x <= 7 ? uint8_t(0x10 | x) : uint8_t(0x20 | (16 - x));
    }
    w.entry(channel, pair, note, instrument, hasVolume, volume, hasEffect, code, parameter);
}

}  // namespace

// Each 3-byte cell can grow to a full 6-byte entry, and every row adds its end byte.
uint32_t scratchBytes669(uint32_t) { return uint32_t(kDefaultRows) * (1 + 6 * uint32_t(kChannels)); }

ConvertedPattern convert669Pattern(uint8_t* source, uint32_t sourceSize, int, uint8_t* scratch, uint32_t scratchSize) {
    Module& m = currentModule();
    PatternWriter w(scratch, scratchSize);
    for (int row = 0; row < kDefaultRows; ++row) {
        for (int channel = 0; channel <= m.lastChannel && channel < kChannels; ++channel) {
            uint32_t at = (uint32_t(row) * kChannels + uint32_t(channel)) * kCellBytes;
            if (at + kCellBytes <= sourceSize) writeCell(w, channel, source + at, m);
        }
        w.endRow();
    }
    return {scratch, w.size()};
}

}  // namespace player
