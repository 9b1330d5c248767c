// The XM conversion: an XM packed pattern becomes a packed Pattern, one entry per channel
// and row with notes, instruments and effects checked and translated.

#include "player/loading/file_cut.h"
#include "player/loading/pattern_conversion.h"
#include "player/loading/pattern_writer.h"

#include <algorithm>
#include <array>

namespace player {

namespace {

constexpr uint8_t kXmKeyOff = 97;
constexpr uint8_t kXmEffectX = 33;  // extra fine portamento
constexpr uint8_t kXmEffectR = 27;  // retrigger with volume slide
constexpr uint8_t kXmLastEffect = 34;

// XM effects 16 (G) to 34 (Y); the numbers without a code here play as code 0x00 with their
// parameter.
constexpr std::array<uint8_t, kXmLastEffect - 15> kXmHighEffects = [] {
    std::array<uint8_t, kXmLastEffect - 15> t{};
    t[16 - 16] = effect::kSetGlobalVolume;     // G: set global volume
    t[17 - 16] = effect::kGlobalVolumeSlide;   // H: global volume slide
    t[20 - 16] = effect::kKeyOff;              // K: key off
    t[21 - 16] = effect::kSetEnvelopePosition; // L: set envelope position
    t[25 - 16] = effect::kPanningSlide;        // P: panning slide
    t[27 - 16] = effect::kRetrigger;           // R: multi retrigger
    t[29 - 16] = effect::kTremor;              // T: tremor
    return t;
}();
static_assert(kXmHighEffects[0] == 0x16 && kXmHighEffects[13] == 0x12);

// The source bytes of one pattern; reading past its end gives nothing.
class CellReader {
public:
    CellReader(const uint8_t* data, uint32_t size) : data_(data), size_(size) {}
    bool atEnd() const { return at_ >= size_; }
    uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }

private:
    const uint8_t* data_;
    uint32_t size_;
    uint32_t at_ = 0;
};

struct XmCell {
    bool hasNote = false, hasInstrument = false, hasVolume = false, hasEffect = false, hasParameter = false;
    uint8_t note = 0, instrument = 0, volume = 0, effect = 0, parameter = 0;
};

XmCell readCell(CellReader& r) {
    XmCell c;
    uint8_t first = r.next();
    uint8_t mask = (first & 0x80) ? first : 0x1F;
    if (!(first & 0x80)) {
        c.hasNote = true;
        c.note = first;
    } else if (mask & 0x01) {
        c.hasNote = true;
        c.note = r.next();
    }
    if (mask & 0x02) c.hasInstrument = true, c.instrument = r.next();
    if (mask & 0x04) c.hasVolume = true, c.volume = r.next();
    if (mask & 0x08) c.hasEffect = true, c.effect = r.next();
    if (mask & 0x10) c.hasParameter = true, c.parameter = r.next();
    return c;
}

uint8_t noteByte(const XmCell& c) {
    if (!c.hasNote || c.note == 0 || c.note > kXmKeyOff) return kNoNote;
    if (c.note == kXmKeyOff) return kKeyOff;
    return uint8_t((c.note - 1) * 2);
}

// False when the effect is dropped (an XM effect number outside the format).
bool translateEffect(uint8_t& e, uint8_t& p) {
    if (e == kXmEffectX && (p >> 4) == 1) {
        e = effect::kExtraFinePortamentoUp;
        p &= 0x0F;
        return true;
    }
    if (e == kXmEffectX && (p >> 4) == 2) {
        e = effect::kExtraFinePortamentoDown;
        p &= 0x0F;
        return true;
    }
    // The retrigger interval counts from 0 in this player.
    if (e == kXmEffectR && (p & 0x0F) != 0) p = uint8_t(p - 1);
    if (e > kXmLastEffect) return false;
    if (e > 15) e = kXmHighEffects[size_t(e - 16)];
    return true;
}

void writeCell(Module& m, PatternWriter& w, int channel, const XmCell& c) {
    uint8_t note = noteByte(c), instrument = kNoInstrument;
    // An instrument byte of 0 names no instrument, whether it is stored or left out (an
    // unpacked cell always stores one): the note plays with the channel's instrument.
    if (c.hasInstrument && c.instrument != 0) {
        noteNamedSlot(c.instrument);
        int index = int(c.instrument) - 1;
        if (index < 0 || index >= m.instrumentCount || m.instruments[size_t(index)].firstSample == kNoSample) {
            note = kNoNote;  // a cell naming no playable instrument loses its note too
        } else {
            m.instrumentUsed[size_t(index)] = true;
            instrument = uint8_t(index * 2);
        }
    }
    bool pair = note != kNoNote || instrument != kNoInstrument;
    uint8_t e = c.effect, p = c.parameter;
    bool hasEffect = (e != 0 || p != 0) && translateEffect(e, p);
    w.entry(channel, pair, note, instrument, c.hasVolume, c.volume, hasEffect, e, p);
}

}  // namespace

// A cell converts to at most five thirds of its source bytes (mask, note and effect: three
// bytes in, five out), and a cell can never write more than six bytes; each row adds its end.
uint32_t xmScratchBytes(uint32_t largestSource) {
    uint32_t byRatio = largestSource * 2 + kMaxPatterns + 4;
    uint32_t byCells = uint32_t(kMaxPatterns) * (1 + 6 * (uint32_t(currentModule().lastChannel) + 1));
    return std::min(byRatio, byCells);
}

ConvertedPattern convertXmPattern(uint8_t* source, uint32_t sourceSize, int pattern, uint8_t* scratch,
                                  uint32_t scratchSize) {
    Module& m = currentModule();
    uint32_t rows = uint32_t(m.patternLastRow[size_t(pattern)]) + 1;
    CellReader reader(source, sourceSize);
    PatternWriter w(scratch, scratchSize);
    for (uint32_t row = 0; row < rows; ++row) {
        // A pattern whose data ends early has empty cells from there on.
        for (int channel = 0; channel <= m.lastChannel && !reader.atEnd(); ++channel) {
            writeCell(m, w, channel, readCell(reader));
        }
        w.endRow();
    }
    return {scratch, w.size()};
}

}  // namespace player
