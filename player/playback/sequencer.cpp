#include "player/playback/sequencer.h"

#include "platform/machine/machine.h"
#include "player/playback/effects.h"
#include "player/playback/envelopes.h"
#include "player/playback/player_state.h"

#include <algorithm>

namespace playback {

using player::currentModule;
using player::Module;

namespace {

constexpr uint8_t kNoteDelay = 0xD;
constexpr int kMaxEntriesPerRow = 255;
constexpr uint8_t kDefaultTempo = 125;

// The Pattern of an order position, as a cursor at its start; empty for a marker position.
RowCursor patternOf(uint8_t order) {
    const Module& m = currentModule();
    platform::FarPtr at = m.orderPatterns[order];
    if (at.isNull()) return {};
    uint32_t size = 0;
    const player::PatternSlot& slot = m.patterns[m.orderList[order]];
    if (slot.data == at) {
        size = slot.size;
    } else {
        for (const player::PatternSlot& s : m.patterns)
            if (s.data == at) size = s.size;
    }
    uint8_t* bytes = platform::pc().memory.flat(at.linear(), std::max<uint32_t>(size, 1));
    if (bytes == nullptr) return {};
    return {bytes, size, 0};
}

// The first order position from `from` on whose entry names a Pattern, or -1.
int playableOrderFrom(int from) {
    const Module& m = currentModule();
    for (int k = from; k <= m.lastOrderIndex; ++k)
        if (!m.orderPatterns[k].isNull()) return k;
    return -1;
}

// Moves past one row's entries and its terminator.
void skipRow(RowCursor& c) {
    for (int count = 0; count < kMaxEntriesPerRow && !c.atEnd(); ++count) {
        uint8_t flag = c.next();
        if (flag == 0) return;
        int bytes = (flag & player::pattern_flag::kNoteInstrument ? 2 : 0) + (flag & player::pattern_flag::kVolume ? 1 : 0) +
                    (flag & player::pattern_flag::kEffect ? 2 : 0);
        c.offset = std::min(c.offset + bytes, c.size);
    }
}

// Moves `rows` rows on; a pattern with fewer rows leaves the cursor at its end.
void skipRows(RowCursor& c, int rows) {
    for (int r = 0; r < rows && !c.atEnd(); ++r) skipRow(c);
}

void silenceChannels(Player& p) {
    for (Channel& c : p.channels) c.mixVolume = c.leftVolume = c.rightVolume = 0;
}

// The order list is done: start again (end mode 2) or end the song once the row just read
// has played all its ticks.
void endOfOrderList(Player& p) {
    if (p.settings.endMode == end_mode::kLoop) {
        p.song.row = 0;
        int k = playableOrderFrom(0);
        if (k >= 0) {
            enterOrder(p, uint8_t(k));
            return;
        }
    }
    p.song.endAfterRow = true;
}

void endSong(Player& p) {
    p.song.stopped = true;
    p.song.endFrame = int64_t(p.output.framesMixed);
    silenceChannels(p);
}

void resetRowEffects(Channel& c, bool slidesRunOn) {
    c.rowEffect = 0;
    c.tremorActive = c.tremoloActive = c.volumeSlideActive = false;
    c.globalSlideActive = false;
    c.panSlideLeft = c.panSlideRight = false;
    c.retriggerActive = c.retriggerFromExtended = false;
    c.noteDelayActive = c.noteCutActive = false;
    if (!slidesRunOn) {
        c.vibratoStopsAtHalf = true;
        c.slideActive = false;
    }
    c.arpeggioStopsAtBase = true;
}

void playEntry(Player& p, Entry& e) {
    Channel& c = p.channels[e.channel];
    if (e.parameter != 0) c.lastParameter = e.parameter;
    c.rowEffect = e.effect;
    if (e.effect == player::effect::kExtended && (e.parameter >> 4) == kNoteDelay) {
        c.stashedNote = e.note;
        c.stashedInstrument = e.instrument;
        c.stashedVolume = e.volume;
        c.noteDelayActive = true;
        c.eventCounter = 1;
        c.eventTicks = e.parameter & 0x0F;
        return;
    }
    noteAndInstrument(p, c, e);
    rowStartEffects(p, c, e, e.effect, e.parameter);
    noteTrigger(p, c, e);
}

// Reads from its own cursor: a jump, break or loop met on the way moves the song's cursor.
void readRowEntries(Player& p, RowCursor cur) {
    for (int count = 0; count < kMaxEntriesPerRow; ++count) {
        uint8_t flag = cur.next();
        if (flag == 0) return;
        Entry e;
        e.channel = flag & player::pattern_flag::kChannelMask;
        if (flag & player::pattern_flag::kNoteInstrument) {
            e.note = cur.next();
            e.instrument = cur.next();
        }
        if (flag & player::pattern_flag::kVolume) e.volume = cur.next();
        if (flag & player::pattern_flag::kEffect) {
            e.effect = cur.next();
            e.parameter = cur.next();
        }
        playEntry(p, e);
    }
}

// What decides where the song goes after a row that a loop sent back: the place and every
// loop's state.
uint64_t loopState(const Player& p) {
    const SongState& s = p.song;
    StateFingerprint f;
    f.add(s.order);
    f.add(s.row);
    f.add(s.loop.row);
    f.add(s.loop.count);
    for (const Channel& c : p.channels) {
        f.add(c.loop.row);
        f.add(c.loop.count);
    }
    return f.value();
}

// After the row: the next row, the next order position, or the end of the order list.
void advancePosition(Player& p, RowCursor rowStart) {
    SongState& s = p.song;
    const Module& m = currentModule();
    // Sent back by its loops in a state already seen, the song would repeat those rows for
    // ever: it ends with this row, as at a jump back when it plays once.
    if (s.loopJumpDone && p.settings.endMode != end_mode::kLoop && s.seenLoops.seenBefore(loopState(p)))
        s.endAfterRow = true;
    // A break, jump or loop of this row has ended the song.
    if (s.endAfterRow) return;
    int r = s.row;
    if (!s.breakDone && !s.jumpDone && !s.loopJumpDone) {
        s.cursor = rowStart;
        skipRow(s.cursor);
        r = s.row + 1;
    }
    if (r <= s.lastRow) {
        s.row = uint8_t(r);
        return;
    }
    if (s.order < m.lastOrderIndex) {
        const uint8_t startRow = m.rules.loopRowStartsNextPattern ? s.loopJumpRow : 0;
        s.row = 0;
        int k = playableOrderFrom(s.order + 1);
        // Nothing playable after this position: the order list is as good as done.
        if (k < 0) return endOfOrderList(p);
        enterOrder(p, uint8_t(k));
        skipRows(s.cursor, startRow);
        s.row = startRow;
        return;
    }
    endOfOrderList(p);
}

void processRow(Player& p) {
    SongState& s = p.song;
    Module& m = currentModule();
    if (s.patternDelayActive) {
        if (s.patternDelayCount < s.patternDelayRows) {
            ++s.patternDelayCount;
            return;
        }
        s.patternDelayActive = false;
    }
    if (s.endAfterRow) {
        endSong(p);
        return;
    }
    if (s.firstRowFrame < 0) s.firstRowFrame = int64_t(p.output.framesMixed);
    const player::TrackerRules& rules = m.rules;
    if (rules.orderSpeedAndBreakRow && s.row == 0) s.speed = m.orderSpeed[s.order];
    s.lastRow = rules.patternRowCounts ? m.orderLastRow[s.order] : 63;
    s.breakDone = s.jumpDone = s.loopJumpDone = false;
    for (int ch = 0; ch < kMaxChannels; ++ch) resetRowEffects(p.channels[ch], rules.slidesRunUntilNote);

    RowCursor rowStart = s.cursor;
    s.rowPlaying = s.row;
    readRowEntries(p, rowStart);
    updateMixParameters();

    uint8_t breakRow = m.orderLastRow[s.order];
    if (rules.orderSpeedAndBreakRow && s.row == breakRow && breakRow != 63) patternBreak(p, 0);
    advancePosition(p, rowStart);
}

void runTick(Player& p) {
    SongState& s = p.song;
    // A speed of 0 from a file would never be reached by the tick count: it plays as 1.
    if (s.tickCount >= s.speed) {
        s.tickCount = 1;
        processRow(p);
    } else {
        tickEffects(p);
        ++s.tickCount;
    }
}

}  // namespace

const player::Sample* sampleOf(uint16_t doubled) { return sampleOf(currentModule(), doubled); }
const player::TrackerRules& trackerRules() { return currentModule().rules; }
bool songStopped() { return playerState().song.stopped; }

void enterOrder(Player& p, uint8_t order) {
    SongState& s = p.song;
    s.order = order;
    s.patternStart = patternOf(order);
    s.cursor = s.patternStart;
    s.loopJumpRow = 0;
    s.seenLoops.clear();
    if (trackerRules().loopStartsWithEveryPattern) s.loop = {};
}

void loopJump(Player& p, uint8_t row) {
    SongState& s = p.song;
    s.cursor = s.patternStart;
    // A row past the pattern's last (a loop row kept from a longer pattern) stops at its end.
    skipRows(s.cursor, row);
    s.row = row;
    s.loopJumpRow = row;
    s.loopJumpDone = true;
}

namespace {

// The length of the tick that starts now, with the fraction of a sub-step left over from the
// ticks before it, so that ticks keep the tempo's time on average.
void startTickLength(SongState& s) {
    uint32_t total = s.tickLengthNumerator + s.tickLengthCarry;
    s.subStepsPerTick = total / s.tickLengthDenominator;
    s.tickLengthCarry = total % s.tickLengthDenominator;
}

}  // namespace

void setTempoTiming(uint32_t rate, uint8_t tempo) {
    // A tempo of 0 from a file would divide by zero: it plays at the usual 125.
    if (tempo == 0) tempo = kDefaultTempo;
    SongState& s = playerState().song;
    // A tick is rate x 2.5 / tempo output frames, cut to whole frames as trackers count
    // them; a sub-step is two frames, so an odd frame is carried to the next tick.
    s.tickLengthNumerator = rate * 5 / (uint32_t(tempo) * 2);
    s.tickLengthDenominator = 2;
    s.tickLengthCarry = 0;
    startTickLength(s);
}

void sequencerSubStep() { sequencerSubStep(playerState()); }

void sequencerSubStep(Player& p) {
    SongState& s = p.song;
    if (s.stopped.load(std::memory_order_relaxed)) return;
    if (s.subStepCount < s.subStepsPerTick) {
        ++s.subStepCount;
        return;
    }
    s.subStepCount = 1;
    startTickLength(s);
    runTick(p);
}

void sequencerSubSteps(Player& p, uint32_t count) {
    SongState& s = p.song;
    while (count > 0 && !s.stopped.load(std::memory_order_relaxed)) {
        if (s.subStepCount < s.subStepsPerTick) {
            const uint32_t counting = std::min(count, s.subStepsPerTick - s.subStepCount);
            s.subStepCount += counting;
            count -= counting;
        } else {
            sequencerSubStep(p);
            --count;
        }
    }
}

uint32_t subStepsBeforeTick(const Player& p) {
    const SongState& s = p.song;
    if (s.stopped.load(std::memory_order_relaxed)) return UINT32_MAX;
    return s.subStepCount < s.subStepsPerTick ? s.subStepsPerTick - s.subStepCount : 0;
}

}  // namespace playback

namespace playback {

namespace {

// Start values of a channel; what ChannelCarriedState holds carries over.
void resetChannel(Channel& c, uint16_t maximum, uint8_t globalVolume) {
    static_cast<ChannelStartState&>(c) = ChannelStartState{};
    c.slideUpperLimit = maximum;
    c.globalVolumeLatch = globalVolume;
}

}  // namespace

void takeSongValues() {
    SongState& s = playerState().song;
    const Module& m = currentModule();
    s.speed = m.initialSpeed;
    s.tempo = m.initialTempo;
    s.globalVolume = m.globalVolume;
    for (int i = 0; i < player::kMaxSamples; ++i) s.tuning[size_t(i)] = {m.samples[size_t(i)].c4Speed, m.samples[size_t(i)].finetune};
}

void resetPlayback() {
    Player& p = playerState();
    SongState& s = p.song;
    const Module& m = currentModule();
    s.frequencyMode = m.rules.foldedPeriods ? FrequencyMode::FoldedPeriod
                      : m.linearFrequencies ? FrequencyMode::Linear
                                            : FrequencyMode::Period;
    s.notePeriods = m.rules.proTrackerPeriods        ? NotePeriods::ProTracker
                    : m.rules.fastTrackerAmigaPeriods ? NotePeriods::FastTrackerAmiga
                                                      : NotePeriods::Table;
    s.minimumPitch = kMinimumPitch;
    s.maximumPitch = maximumPitch(s.frequencyMode);
    for (Channel& c : p.channels) resetChannel(c, s.maximumPitch, s.globalVolume);
    p.mixer.fades.clear();
    s.tickCount = 1;
    s.subStepCount = 1;
    s.endAfterRow = false;
    s.firstRowFrame = s.endFrame = -1;
    s.breakDone = s.jumpDone = s.loopJumpDone = false;
    s.patternDelayActive = false;
    s.patternDelayCount = s.patternDelayRows = 0;
    s.loop = {};
    if (p.settings.masterVolume > 64) p.settings.masterVolume = 64;
    s.row = 0;
    int k = playableOrderFrom(0);
    if (k < 0) {
        s.stopped = true;  // nothing to play
        return;
    }
    enterOrder(p, uint8_t(k));
}

void patternBreak(Player& p, uint8_t targetRow) {
    SongState& s = p.song;
    const Module& m = currentModule();
    if (s.loopJumpDone || s.breakDone || s.endAfterRow) return;
    int from;
    if (s.jumpDone) {
        from = s.order;
    } else if (s.order < m.lastOrderIndex) {
        from = s.order + 1;
    } else if (p.settings.endMode == end_mode::kOnce) {
        // Played once: a break in the last order ends the song with this row.
        s.endAfterRow = s.breakDone = true;
        return;
    } else {
        from = 0;
    }
    s.row = targetRow;
    int k = playableOrderFrom(from);
    if (k < 0) return;
    enterOrder(p, uint8_t(k));
    // A target past the pattern's last row stops at the pattern's end.
    skipRows(s.cursor, targetRow);
    assert(s.cursor.offset <= s.cursor.size);
    s.breakDone = true;
}

void positionJump(Player& p, uint8_t targetOrder) {
    SongState& s = p.song;
    const Module& m = currentModule();
    if (s.jumpDone || s.endAfterRow) return;
    // Played once: a jump back (the song would repeat) or out of the order list ends the
    // song with this row.
    if (p.settings.endMode == end_mode::kOnce && (targetOrder <= s.order || targetOrder > m.lastOrderIndex)) {
        s.endAfterRow = s.jumpDone = true;
        return;
    }
    if (targetOrder > m.lastOrderIndex) targetOrder = 0;
    s.row = 0;
    int k = playableOrderFrom(targetOrder);
    if (k < 0) return;
    enterOrder(p, uint8_t(k));
    s.jumpDone = true;
}

}  // namespace playback
