/*
 * Stores a section as one flat array of cells, row after row, and guards each write. Writers
 * ignore positions outside the sheet, then compare with what the cell already holds and stop the
 * tool on a conflict. The readers let parts look for free fields before they add decoration. Once
 * the parts are written, cut copies the rows out as patterns.
 */
#include "sheet.h"

#include "score.h"

#include <algorithm>
#include <string>

namespace make_music {

namespace {

std::string where(int row, int channel) { return "row " + std::to_string(row) + ", channel " + std::to_string(channel); }

}  // namespace

Sheet::Sheet(int rows, int channels)
    : rows_(rows), channels_(channels), cells_(size_t(rows) * size_t(channels)) {}

bool Sheet::inside(int row, int channel) const { return row >= 0 && row < rows_ && channel >= 0 && channel < channels_; }

// There is no range check here, so callers must test inside first.
xm_writer::Cell& Sheet::cell(int row, int channel) { return cells_[size_t(row) * size_t(channels_) + size_t(channel)]; }

// Outside the sheet this returns a shared empty cell, so the has... queries answer false there
// instead of failing.
const xm_writer::Cell& Sheet::at(int row, int channel) const {
    static const xm_writer::Cell kEmpty{};
    return inside(row, channel) ? cells_[size_t(row) * size_t(channels_) + size_t(channel)] : kEmpty;
}

void Sheet::note(int row, int channel, int noteIndex, int instrument, int volumeValue) {
    if (!inside(row, channel)) return;
    // The stored value is index + 1, so 0 to 95 becomes 1 to 96. That leaves 0 for an empty cell
    // and 97 for key off.
    if (noteIndex < 0 || noteIndex > 95) scoreError("note out of range at " + where(row, channel));
    xm_writer::Cell& c = cell(row, channel);
    // A key off also fills the note field, so a note can't be placed over one.
    if (c.note || c.instrument) scoreError("two notes at " + where(row, channel));
    c.note = uint8_t(noteIndex + 1);
    c.instrument = uint8_t(instrument);
    // A negative volume leaves the volume column alone. Zero is still written, as 0x10, and so
    // counts as set.
    if (volumeValue >= 0) volume(row, channel, vol::set(volumeValue));
}

void Sheet::keyOff(int row, int channel) {
    if (!inside(row, channel)) return;
    xm_writer::Cell& c = cell(row, channel);
    // Two parts may release the same channel on the same row.
    if (c.note == kXmKeyOff) return;
    if (c.note || c.instrument) scoreError("key off over a note at " + where(row, channel));
    c.note = kXmKeyOff;
}

void Sheet::volume(int row, int channel, uint8_t volumeByte) {
    if (!inside(row, channel)) return;
    xm_writer::Cell& c = cell(row, channel);
    // Writing the same byte again is accepted, only a different one is a conflict.
    if (c.volume && c.volume != volumeByte) scoreError("two volumes at " + where(row, channel));
    c.volume = volumeByte;
}

void Sheet::effect(int row, int channel, uint8_t effectNumber, uint8_t parameter) {
    if (!inside(row, channel)) return;
    xm_writer::Cell& c = cell(row, channel);
    // Arpeggio is effect number 0, so the parameter has to be tested as well: 0 with 0x37 is in
    // use, 0 with 0 is empty.
    bool used = c.effect || c.parameter;
    if (used && (c.effect != effectNumber || c.parameter != parameter)) scoreError("two effects at " + where(row, channel));
    c.effect = effectNumber;
    c.parameter = parameter;
}

bool Sheet::hasNote(int row, int channel) const { return at(row, channel).note != 0; }
bool Sheet::hasEffect(int row, int channel) const { return at(row, channel).effect || at(row, channel).parameter; }
bool Sheet::hasVolume(int row, int channel) const { return at(row, channel).volume != 0; }

// With 100 rows and 64 per pattern this gives patterns of 64 and 36 rows. rowsPerPattern must be
// positive, or the loop would not advance.
std::vector<xm_writer::Pattern> Sheet::cut(int rowsPerPattern) const {
    std::vector<xm_writer::Pattern> out;
    for (int first = 0; first < rows_; first += rowsPerPattern) {
        xm_writer::Pattern p;
        p.rows = uint16_t(std::min(rowsPerPattern, rows_ - first));
        // Rows lie one after another in cells_, so a pattern is one contiguous range.
        p.cells.assign(cells_.begin() + ptrdiff_t(first) * channels_,
                       cells_.begin() + ptrdiff_t(first + p.rows) * channels_);
        out.push_back(std::move(p));
    }
    return out;
}

}  // namespace make_music
