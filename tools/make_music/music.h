// The show's music, "TRV.XM": an original piece composed in code. The channels, instruments
// and drum-kit notes below are the song's layout; `compose` builds the whole song for the XM
// writer, and `playSeconds` tells how long it plays once through.
#pragma once

#include "tools/xm_writer/xm_writer.h"

#include <string>
#include <vector>

namespace make_music {

enum Channel : int {
    kKick,
    kSnare,
    kHats,
    kPercussion,  // crash, toms, claps of the fills
    kBass,
    kPad1,
    kPad2,
    kPad3,
    kLead,
    kEcho,
    kCounter,
    kArp,
    kBell,
    kEffects,    // risers and sweeps
    kConductor,  // speed, tempo, global volume, breaks and jumps
    kChannelCount
};

// Instrument numbers as the patterns name them (the XM format counts from 1).
enum InstrumentNumber : int {
    kDrumKit = 1,
    kBassSynth,
    kPad,
    kLeadSynth,
    kLeadEcho,
    kPluck,
    kChip,
    kBellSynth,
    kNoiseSweep,
    kSubBass,
    kInstrumentCount = kSubBass
};

// Notes of the drum kit's sample map.
namespace kit {
inline constexpr int kKick = 48, kSnare = 50, kClap = 51, kClosedHat = 54, kOpenHat = 58, kCrash = 61;
inline constexpr int kLowestTom = 36, kHighestTom = 47, kTomNative = 43;
}  // namespace kit

// A part of the form and the orders it takes.
struct Section {
    std::string name;
    int firstOrder = 0, orders = 0;
};

struct Composition {
    xm_writer::Song song;
    std::vector<Section> form;
};

inline constexpr int kTempo = 125, kSpeed = 6;

Composition compose();

// The song's instruments with their synthesized samples.
std::vector<xm_writer::Instrument> makeInstruments();

// Seconds from the start until the song ends by itself (played once, no looping), counting
// every row as its speed in ticks of 2.5 / tempo seconds, as the tracker clock does.
double playSeconds(const xm_writer::Song& song);

}  // namespace make_music
