// The sequencer: walks the song's order list, rows and ticks, reads the packed rows and turns
// every pattern entry into note, instrument, volume and effect actions on its Channel. The
// mixing loop calls it once per sub-step (two output frames); a fixed number of sub-steps
// makes one tick.
#pragma once

#include "player/loading/module.h"
#include "player/playback/channel.h"
#include "player/playback/pitch.h"
#include "player/playback/seen_loop_states.h"

#include <array>
#include <atomic>
#include <cassert>
#include <cstdint>

namespace playback {

struct Player;

// A place in the song's pattern data: the pattern's bytes and an offset in them. Reading
// past the end of a pattern yields row terminators, so a cursor never leaves its pattern.
struct RowCursor {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    uint32_t offset = 0;

    uint8_t next() {
        assert(offset <= size);
        return offset < size ? data[offset++] : 0;
    }
    bool atEnd() const { return offset >= size; }
};

// A sample's tuning as the song plays it: set finetune changes it for the rest of the song.
struct SampleTuning {
    uint16_t c4Speed = 8363;
    int8_t finetune = 0;
};

struct SongState {
    // The song's running values: speed, tempo and global volume as the song last set them,
    // and every sample's tuning. Taken from the Module when it is loaded; a second start goes
    // on with them, while the Module keeps the file's own values.
    uint8_t speed = 6;
    uint8_t tempo = 125;
    uint8_t globalVolume = 64;
    std::array<SampleTuning, player::kMaxSamples> tuning{};

    uint8_t order = 0;
    uint8_t row = 0;
    uint8_t rowPlaying = 0;   // the row being played (a break or jump in it moves `row` on)
    RowCursor cursor;         // the current row's first entry
    RowCursor patternStart;   // the current order position's Pattern, offset 0
    uint8_t tickCount = 1;    // 1 .. speed
    uint32_t subStepCount = 1;     // 1 .. subStepsPerTick, past 65535 at tempo 1 above 52428 Hz
    uint32_t subStepsPerTick = 0;  // of the current tick
    // A tick lasts tickLengthNumerator / tickLengthDenominator sub-steps on average: the
    // whole sub-steps of one tick, and the fraction carried to the next.
    uint32_t tickLengthNumerator = 0;
    uint32_t tickLengthDenominator = 1;
    uint32_t tickLengthCarry = 0;
    std::atomic<bool> stopped{true};
    // The sequencer runs alone (the song's length, a seek): nothing is mixed, so the mixer's
    // parameters are not computed (the voices are cut when such a run hands over to a play).
    bool dryRun = false;
    // The song has ended on the row being played: it stops when that row's ticks are done.
    bool endAfterRow = false;
    // Frames of mixed output since the start (the output's count) at which the first row
    // began to sound and at which the song's end fell silent; -1 until they happen.
    int64_t firstRowFrame = -1;
    int64_t endFrame = -1;
    uint16_t lastRow = 63;

    bool breakDone = false;
    bool jumpDone = false;
    bool loopJumpDone = false;

    bool patternDelayActive = false;
    uint8_t patternDelayCount = 0;
    uint8_t patternDelayRows = 0;

    // The song's one pattern loop, in the trackers that keep one for all channels.
    PatternLoop loop;
    // The row the last pattern loop of the current pattern jumped to (0: none jumped).
    uint8_t loopJumpRow = 0;
    // The loops' states at their jumps since the order position began.
    SeenLoopStates seenLoops;


    FrequencyMode frequencyMode = FrequencyMode::Period;
    NotePeriods notePeriods = NotePeriods::Table;
    uint16_t minimumPitch = 0;
    uint16_t maximumPitch = kMaximumPeriodPitch;
};

// One pattern entry on its way through the note handling, the row-start effects and the
// trigger, with the per-entry flags they share.
struct Entry {
    uint8_t channel = 0;
    uint8_t note = kNone;
    uint8_t instrument = kNone;
    uint16_t volume = 0xFFFF;  // 0xFFFF: no volume byte
    uint8_t effect = 0;
    uint8_t parameter = 0;
    bool instrumentGiven = false;
    bool volumeSet = false;
    bool sampleRestart = true;
    bool sampleSetup = true;
    // A fine slide with the note: the trigger adds its amount to the note's pitch.
    bool fineSlidePending = false;
    int16_t fineSlideAmount = 0;
    // Its volume column's command is being played (FastTracker 2's volume column keeps no
    // slide memory).
    bool volumeColumn = false;
};

void sequencerSubStep();
void sequencerSubStep(Player& p);
// `count` sub-steps one after another, as sequencerSubStep makes them; those before a tick,
// which only count, at once.
void sequencerSubSteps(Player& p, uint32_t count);
// The sub-steps that only count before the next one runs a tick (a stopped song runs none).
uint32_t subStepsBeforeTick(const Player& p);
void resetPlayback();
// The running values from the loaded Module: its initial speed, tempo and global volume and
// its samples' tuning (the load's last step).
void takeSongValues();
void setTempoTiming(uint32_t rate, uint8_t tempo);

// The song has ended (or was stopped): no more rows are played.
bool songStopped();

// Used by the effects.
void noteAndInstrument(Player& p, Channel& c, Entry& e);
void noteTrigger(Player& p, Channel& c, Entry& e);
void patternBreak(Player& p, uint8_t targetRow);
// A pattern loop jumps back to a row of the current pattern.
void loopJump(Player& p, uint8_t row);
void positionJump(Player& p, uint8_t targetOrder);
// Points the song at an order position's Pattern (row cursor at its start).
void enterOrder(Player& p, uint8_t order);

// The Module's sample behind a doubled sample number, or null.
inline const player::Sample* sampleOf(const player::Module& m, uint16_t doubled) {
    return doubled == kNone || doubled >= 2 * player::kMaxSamples ? nullptr : &m.samples[doubled >> 1];
}
const player::Sample* sampleOf(uint16_t doubled);
// How the loaded song's tracker plays it.
const player::TrackerRules& trackerRules();

}  // namespace playback
