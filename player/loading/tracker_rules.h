// How the tracker behind a format plays what the formats share. One player plays all five
// formats; where their trackers differ, playback reads a rule named after the behaviour
// instead of asking which format the song came from. Each loader sets its tracker's rules.
#pragma once

namespace player {

// What a slide's parameter of 0 (1xx, 2xx, Axy and the slides of 5xy and 6xy, E1x, E2x, EAx,
// EBx, X1x, X2x, Hxy, Pxy) plays.
enum class SlideMemory : uint8_t {
    Shared,     // the channel's last nonzero parameter of any effect (Scream Tracker 3)
    PerEffect,  // the effect's own last nonzero parameter, 5xy and 6xy sharing Axy's (FastTracker 2)
    None,       // 0 itself: the slide stands still (ProTracker)
};

struct TrackerRules {
    // ---- Notes and instruments ----
    // FastTracker 2: instruments map notes to samples and carry envelopes, a fadeout and an
    // auto-vibrato; elsewhere instrument i is sample i.
    bool instrumentsWithEnvelopes = false;
    // An instrument number without a note, other than the channel's last, restarts the last
    // note with the new sample.
    bool instrumentAloneRestartsNote = false;
    // ProTracker: an instrument number without a note, other than the channel's last, sets
    // its volume at once and queues its sample: when the playing sample reaches its end (the
    // loop's end, for a loop) the new sample's loop plays on at the same pitch, or the voice
    // ends when the new sample has no loop. A voice that has ended stays silent. Elsewhere
    // (and in the MODs of other trackers) the playing sample goes on.
    bool instrumentAloneSwapsAtLoopEnd = false;
    // FastTracker 2: an instrument given with a tone portamento or a key off is the last one.
    bool portamentoKeepsInstrument = false;
    // FastTracker 2: a sample's own panning becomes the channel's pan when it is chosen.
    bool samplesSetPanning = false;
    // FastTracker 2: a sample's relative note transposes the notes it plays.
    bool samplesTransposeNotes = false;
    // FastTracker 2: the volume byte holds volume-column commands above volume 64.
    bool volumeColumnCommands = false;
    // FastTracker 2: key off releases the envelopes (an instrument without a volume envelope
    // is cut); elsewhere key off cuts the note.
    bool keyOffReleasesEnvelopes = false;
    // FastTracker 2: a tone portamento keeps the playing sample where it is (no new sample
    // set-up with the new note).
    bool tonePortamentoKeepsSample = false;
    // Scream Tracker 3: a note takes the song's global volume at its start and keeps it.
    bool globalVolumeLatchedAtNote = false;

    // ---- Effect memory and parameters ----
    SlideMemory slideMemory = SlideMemory::Shared;
    // Scream Tracker 3: tremolo, sample offset and arpeggio recall the channel's one parameter
    // memory; elsewhere a tremolo of 0 keeps its speed and depth and an offset of 0 the last
    // offset set.
    bool sharedEffectMemory = false;
    // Scream Tracker 3: a volume slide of 0 recalls only the low nibble of the last parameter.
    bool volumeSlideRecallsLowNibble = false;
    // Effect 0 with its parameter is an arpeggio (an entry without an effect runs one with
    // offsets 0); Scream Tracker 3 has an arpeggio of its own and effect 0 is nothing.
    bool effectZeroIsArpeggio = false;
    // FastTracker 2: set panning spans 0..255; elsewhere 0..0x80, and above it is ignored.
    bool panningByteFullRange = false;
    // FastTracker 2: set finetune sets the sample's finetune in sixteenths of its range (x = 8
    // is 0); elsewhere it sets the finetune of ProTracker's periods, or (MultiTracker) a C4
    // speed from the MOD finetunes.
    bool finetuneEffectAsXm = false;
    // FastTracker 2: an extended retrigger with interval 0 does nothing.
    bool retriggerNeedsInterval = false;
    // FastTracker 2: a retrigger with volume change repeats every interval + 1 ticks.
    bool volumeRetriggerWaitsATickMore = false;
    // Scream Tracker 3: a retrigger ends when its voice has ended.
    bool retriggerEndsWithVoice = false;
    // Scream Tracker 3: tremolo swings half as deep.
    bool halfDepthTremolo = false;

    // ---- Pitch ----
    // Scream Tracker 3: a note's period holds its sample's C4 speed.
    bool foldedPeriods = false;
    // Impulse Tracker (the S3Ms it saves): a note starts at its sample's C4 speed x
    // 2^(semitones from C-4 / 12), cut to whole hertz, where Scream Tracker 3 takes the
    // period of its table (up to 4 cents sharp); slides and vibrato move the period from
    // there, the note keeping its ratio to the table's pitch.
    bool notesAtWholeHertz = false;
    // Every MOD tracker: notes play ProTracker's periods for their sample's finetune, a
    // signed nibble kept in the sample.
    bool proTrackerPeriods = false;
    // FastTracker 2 with Amiga frequencies: its periods in sixteenths of a semitone.
    bool fastTrackerAmigaPeriods = false;
    // Composer 669: slides and vibrato run on across rows until a note or another effect
    // changes them; a tone portamento down turns upwards at its target and slides on.
    bool slidesRunUntilNote = false;

    // ---- Song position ----
    // FastTracker 2: every pattern has its own number of rows.
    bool patternRowCounts = false;
    // Pattern loops. ProTracker, FastTracker 2 and MultiTracker keep a loop (its row and the
    // repeats left) per channel, from row 0 at the start, and a loop's row stays when the
    // pattern changes. Scream Tracker 3 keeps one loop for the song, back at row 0 with every
    // pattern, and a loop that has finished moves its row past itself.
    bool patternLoopPerChannel = false;
    bool loopStartsWithEveryPattern = false;
    bool finishedLoopMovesItsRow = false;
    // FastTracker 2: after a pattern loop has jumped, the next pattern starts at the row it
    // jumped to (when the pattern ends without a break).
    bool loopRowStartsNextPattern = false;
    // Composer 669: every order position sets its speed on row 0 and ends at its break row.
    bool orderSpeedAndBreakRow = false;
};

inline constexpr TrackerRules kFastTracker2Rules{
    .instrumentsWithEnvelopes = true,
    .portamentoKeepsInstrument = true,
    .samplesSetPanning = true,
    .samplesTransposeNotes = true,
    .volumeColumnCommands = true,
    .keyOffReleasesEnvelopes = true,
    .tonePortamentoKeepsSample = true,
    .slideMemory = SlideMemory::PerEffect,
    .effectZeroIsArpeggio = true,
    .panningByteFullRange = true,
    .finetuneEffectAsXm = true,
    .retriggerNeedsInterval = true,
    .volumeRetriggerWaitsATickMore = true,
    .fastTrackerAmigaPeriods = true,
    .patternRowCounts = true,
    .patternLoopPerChannel = true,
    .loopRowStartsNextPattern = true,
};

inline constexpr TrackerRules kScreamTracker3Rules{
    .instrumentAloneRestartsNote = true,
    .globalVolumeLatchedAtNote = true,
    .sharedEffectMemory = true,
    .volumeSlideRecallsLowNibble = true,
    .retriggerEndsWithVoice = true,
    .halfDepthTremolo = true,
    .foldedPeriods = true,
    .loopStartsWithEveryPattern = true,
    .finishedLoopMovesItsRow = true,
};

// Impulse Tracker's S3Ms play by Scream Tracker 3's rules but for the pitch of their notes.
inline constexpr TrackerRules kImpulseTrackerS3mRules = [] {
    TrackerRules r = kScreamTracker3Rules;
    r.notesAtWholeHertz = true;
    return r;
}();

// The MODs of the trackers other than ProTracker and its forerunners (FastTracker's xCHN,
// StarTrekker's FLT, ...).
inline constexpr TrackerRules kModRules{
    .slideMemory = SlideMemory::None,
    .effectZeroIsArpeggio = true,
    .proTrackerPeriods = true,
    .patternLoopPerChannel = true,
};

inline constexpr TrackerRules kProTrackerRules{
    .instrumentAloneSwapsAtLoopEnd = true,
    .slideMemory = SlideMemory::None,
    .effectZeroIsArpeggio = true,
    .proTrackerPeriods = true,
    .patternLoopPerChannel = true,
};

inline constexpr TrackerRules kMultiTrackerRules{
    .instrumentAloneRestartsNote = true,
    .effectZeroIsArpeggio = true,
    .patternLoopPerChannel = true,
};

inline constexpr TrackerRules kComposer669Rules{
    .instrumentAloneRestartsNote = true,
    .effectZeroIsArpeggio = true,
    .slidesRunUntilNote = true,
    .orderSpeedAndBreakRow = true,
};

}  // namespace player
