// Building blocks of the song's instruments: tuning a synthesized sample to the XM note scale
// through its relative note and finetune, envelopes, and the drum kit.
#pragma once

#include "synthesis.h"
#include "tools/xm_writer/xm_writer.h"

#include <utility>
#include <vector>

namespace make_music {

inline constexpr double kRate = 22050;  // rate of most samples

struct Tuning {
    int8_t relativeNote = 0;
    int8_t finetune = 0;
};

// A sample whose content sounds at `hz` when played at `rate` samples per second: the tuning
// that makes every note of the instrument play at its true pitch (A-4 = 440 Hz).
Tuning tuneMelodic(double hz, double rate);
// A sample that plays at its own `rate` when note `note` is struck.
Tuning tuneAtNote(int note, double rate);

void applyTuning(xm_writer::Sample& s, Tuning t);

// An envelope from (tick, value) points; sustain and loop points are indices, -1 for none.
xm_writer::Envelope envelope(std::vector<std::pair<uint16_t, uint16_t>> points, int sustain = -1, int loopStart = -1,
                             int loopEnd = -1);

// A sample from a signal: 16-bit or 8-bit points, with a loop over [loopStart, end) in sample
// points (converted to bytes for the file) when loopType is 1 (forward) or 2 (ping-pong).
xm_writer::Sample makeSample(const Signal& s, bool sixteenBit, uint8_t loopType = 0, size_t loopStart = 0);

xm_writer::Instrument makeDrumKit();

}  // namespace make_music
