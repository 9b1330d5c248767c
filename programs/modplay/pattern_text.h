// The loaded song's patterns as a tracker shows them: a cell's note, instrument, volume and
// effect in the usual text of its format ("C-4 01 40 A0F", empty fields as dots), read from
// the packed Patterns the player plays. `modplay --dump-patterns` prints them and the web
// player's pattern view shows them.
//
// The text follows the player's own form of the song, so it shows what plays: an S3M command
// that the loader dropped shows no effect, an XM Rxy shows the interval the player uses.
// Notes are named from the player's note index (index 48, the note that plays a sample at
// its C4 speed, is C-4); instruments are counted from 1, in hexadecimal except in S3M and 669
// (decimal, as their trackers count).
#pragma once

#include "player/loading/module.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace modplay {

// One cell of a pattern in the player's internal form.
struct PatternCell {
    uint8_t note = player::kNoNote;              // doubled note index, or kKeyOff
    uint8_t instrument = player::kNoInstrument;  // doubled
    int volume = -1;                             // the volume byte, or none
    int effect = -1;                             // the internal effect code, or none
    uint8_t parameter = 0;
};

inline constexpr int kCellTextWidth = 13;  // "NNN II VV EPP"

std::string noteText(uint8_t note, player::SourceFormat format);
std::string instrumentText(uint8_t instrument, player::SourceFormat format);
std::string volumeText(int volume, player::SourceFormat format);
std::string effectText(int effect, uint8_t parameter, player::SourceFormat format);
// The four fields, space separated.
std::string cellText(const PatternCell& cell, player::SourceFormat format);

// The cells of the Pattern that order position `order` plays, row by row, a cell for each of
// the song's channels; nothing for a marker position. Runs on the machine, with a song loaded.
std::optional<std::vector<std::vector<PatternCell>>> orderCells(int order);

// The pattern number the order position names, or nothing for a marker position.
std::optional<int> orderPattern(int order);

// The same rows as text.
std::vector<std::vector<std::string>> orderRowsText(int order);
// The same as a JSON array of rows, each an array of its cells' texts.
std::string orderRowsJson(int order);

// The order list and every pattern it names, once each, in the order of their numbers: as
// text (modplay --dump-patterns) or as one JSON object (with --json).
std::string patternDump(const std::string& file);
std::string patternDumpJson(const std::string& file);

// Runs on the machine: loads `fileName` from the data directory and puts its dump in `dump`
// (or says why it does not load and ends the program with code 1).
void describePatterns(const std::string& fileName, const std::string& shownName, bool json, std::string& dump);

}  // namespace modplay
