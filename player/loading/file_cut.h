// Cut module files: files that end inside what their headers declare. Every format is handled
// one way. A file cut inside its header or order list has nothing to play and is refused as cut
// short (error 19, by its loader). A file cut later keeps what lies in it: each pattern, instrument
// and sample whose data reaches past the end is noted as the loader meets it, samples are cut to
// the bytes the file holds and the missing rows of a pattern are empty; the load then succeeds
// with a warning that names where the file ends and what is missing. Only when no sample data is
// left, so that nothing would sound, is the load refused as cut short too.
#pragma once

#include "player/loading/load_context.h"

#include <cstdint>
#include <string>

namespace player {

// The bytes of [offset, offset + bytes) that the file holds.
uint32_t bytesInFile(uint32_t offset, uint64_t bytes);

// Notes an item of the song declared at `offset` with `bytes` of data; when they reach past the
// end of the file, the file is cut there. `number` is the item's number as trackers show it
// (patterns from 0, instruments and samples from 1). `counted`: its lack is heard (a pattern the
// order list uses, an instrument, a sample), so the warning counts it. Returns the bytes of it
// that the file holds.
uint32_t noteItemData(CutItem item, int number, uint32_t offset, uint64_t bytes, bool counted = true);

// The same for an item that starts at `offset` and whose data the file's end is known to cut.
void noteItemCut(CutItem item, int number, uint32_t offset, bool counted = true);

// A pattern cell names instrument (XM) or sample slot `number`, from 1.
void noteNamedSlot(int number);

// After the loader: every Sample whose data the file does not hold whole is cut to what it holds
// (ADPCM to the points its bytes give; stereo data keeps its length, silent where a side is
// missing), and the sample total counts only the bytes the file holds.
void cutSamplesToFile();

bool fileIsCut();
// The file is cut and no sample keeps any data: the song would be silent.
bool nothingLeftToPlay();
// "the file ends inside sample 12; 3 samples are silent"; empty when the file is whole.
std::string fileCutWarning();

}  // namespace player
