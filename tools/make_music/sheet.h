// A section of the song as rows of cells for every channel, written by the part writers and
// cut into patterns at the end. Two parts that want the same field of one cell stop the tool,
// so an arrangement mistake cannot silently drop a note or an effect.
#pragma once

#include "tools/xm_writer/xm_writer.h"

#include <cstdint>
#include <vector>

namespace make_music {

// XM effect numbers as the file stores them.
namespace fx {
inline constexpr uint8_t kArpeggio = 0x0, kSlideUp = 0x1, kSlideDown = 0x2, kTonePortamento = 0x3, kVibrato = 0x4,
                         kTonePortamentoVolume = 0x5, kVibratoVolume = 0x6, kTremolo = 0x7, kPanning = 0x8,
                         kSampleOffset = 0x9, kVolumeSlide = 0xA, kPositionJump = 0xB, kVolume = 0xC,
                         kPatternBreak = 0xD, kExtended = 0xE, kSpeedTempo = 0xF, kGlobalVolume = 16,
                         kGlobalVolumeSlide = 17, kKeyOff = 20, kPanningSlide = 25, kMultiRetrigger = 27,
                         kTremor = 29, kExtraFine = 33;
// Extended effects (high nibble of the E parameter).
inline constexpr uint8_t kFineSlideUp = 0x10, kFineSlideDown = 0x20, kRetrigger = 0x90, kFineVolumeUp = 0xA0,
                         kFineVolumeDown = 0xB0, kNoteCut = 0xC0, kNoteDelay = 0xD0, kPatternDelay = 0xE0;
}  // namespace fx

// Volume column bytes.
namespace vol {
inline constexpr uint8_t set(int v) { return uint8_t(0x10 + (v < 0 ? 0 : v > 64 ? 64 : v)); }
inline constexpr uint8_t slideDown(int x) { return uint8_t(0x60 + x); }
inline constexpr uint8_t slideUp(int x) { return uint8_t(0x70 + x); }
inline constexpr uint8_t fineDown(int x) { return uint8_t(0x80 + x); }
inline constexpr uint8_t fineUp(int x) { return uint8_t(0x90 + x); }
inline constexpr uint8_t vibratoSpeed(int x) { return uint8_t(0xA0 + x); }
inline constexpr uint8_t vibratoDepth(int x) { return uint8_t(0xB0 + x); }
inline constexpr uint8_t panning(int x) { return uint8_t(0xC0 + x); }
inline constexpr uint8_t panSlideLeft(int x) { return uint8_t(0xD0 + x); }
inline constexpr uint8_t panSlideRight(int x) { return uint8_t(0xE0 + x); }
inline constexpr uint8_t tonePortamento(int x) { return uint8_t(0xF0 + x); }
inline constexpr bool isSet(uint8_t v) { return v >= 0x10 && v <= 0x50; }
}  // namespace vol

inline constexpr uint8_t kXmKeyOff = 97;

class Sheet {
public:
    Sheet(int rows, int channels);
    int rows() const { return rows_; }
    int channels() const { return channels_; }
    const xm_writer::Cell& at(int row, int channel) const;

    // Writers; a row outside the sheet is ignored, so parts may run over its end.
    void note(int row, int channel, int noteIndex, int instrument, int volume = -1);
    void keyOff(int row, int channel);
    void volume(int row, int channel, uint8_t volumeByte);
    void effect(int row, int channel, uint8_t effect, uint8_t parameter);
    bool hasNote(int row, int channel) const;
    bool hasEffect(int row, int channel) const;
    bool hasVolume(int row, int channel) const;

    // Patterns of `rowsPerPattern` rows (the last one holds what is left).
    std::vector<xm_writer::Pattern> cut(int rowsPerPattern) const;

private:
    xm_writer::Cell& cell(int row, int channel);
    bool inside(int row, int channel) const;
    int rows_, channels_;
    std::vector<xm_writer::Cell> cells_;
};

}  // namespace make_music
