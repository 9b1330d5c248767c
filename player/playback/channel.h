// The playback state of one voice: what the sequencer and the effects write, what the
// mix-parameter step turns into mixer volumes, and the voice fields the mixer advances.
//
// Notes, instruments and samples are kept doubled (index x 2) as in the packed patterns;
// kNone (0xFF) means none and kKeyOff (0xFE) is the key-off note.
#pragma once

#include "player/loading/module.h"

#include <cstdint>

namespace playback {

inline constexpr uint8_t kNone = 0xFF;
using player::kKeyOff;
using player::kMaxChannels;
inline constexpr int32_t kSurroundPan = 164;
// A note tuning of 1, in 24 fraction bits.
inline constexpr int kNoteTuningBits = 24;
inline constexpr uint32_t kNoteTuningOne = 1u << kNoteTuningBits;

// A pattern loop: the row it goes back to, and the repeats it has left (0: none running).
struct PatternLoop {
    uint8_t row = 0;
    uint8_t count = 0;
};

// What a start of playback resets to its start value: the row input, notes and samples, the
// pitch, volume, pan and event state, the envelopes, and the voice's position and volumes.
struct ChannelStartState {
    // Row input.
    uint8_t rowEffect = 0;

    // Note and sample.
    uint8_t lastNote = kNone;
    uint8_t lastInstrument = kNone;
    uint8_t currentSample = kNone;
    uint16_t playingSample = kNone;

    // Pitch and the portamento state. noteTuning: the ratio of the note's own frequency to
    // its period's (kNoteTuningOne: none), kept through slides until the next note or until a
    // tone portamento reaches its note, which then brings its own (portamentoTuning).
    uint16_t pitch = 0;
    uint32_t noteTuning = kNoteTuningOne;
    uint32_t portamentoTuning = kNoteTuningOne;
    bool slideActive = false;
    bool slideDown = false;
    bool savedSlideDown = false;
    uint16_t slideSpeed = 2;
    uint16_t slideUpperLimit = 0;
    uint16_t slideLowerLimit = 0;
    bool tonePortamentoActive = false;
    bool tonePortamentoResumable = false;
    uint16_t tonePortamentoSpeed = 2;
    bool glissando = false;

    bool vibratoActive = false;
    bool vibratoStopsAtHalf = false;
    uint8_t vibratoPosition = 0;
    uint8_t vibratoSpeed = 3;
    uint8_t vibratoDepth = 1;

    bool arpeggioActive = false;
    bool arpeggioStopsAtBase = false;
    uint8_t arpeggioStep = 0;

    // The sample-offset effect's start offset in bytes (parameter x 256), the channel's own
    // memory of it.
    uint16_t sampleOffset = 0;

    // The channel's pattern loop, in the trackers that keep one per channel.
    PatternLoop loop;

    // Volume.
    uint8_t volume = 0;
    uint8_t tremoloBase = 0;
    bool volumeSlideActive = false;
    bool volumeSlideDown = false;
    bool tremoloActive = false;
    uint8_t tremoloPosition = 0;
    uint8_t tremoloSpeed = 3;
    uint8_t tremoloDepth = 1;
    bool tremorActive = false;
    uint8_t tremorPhase = 0;
    uint8_t globalVolumeLatch = 0;

    // The channel's slide of the song's global volume.
    bool globalSlideActive = false;
    bool globalSlideUp = false;
    uint8_t globalSlideAmount = 0;

    // Panning (the pan itself is kept).
    bool surround = false;
    bool panSlideLeft = false;
    bool panSlideRight = false;

    // Timed events: retrigger and note delay share the event counter.
    bool retriggerActive = false;
    bool retriggerFromExtended = false;
    bool noteDelayActive = false;
    uint8_t stashedNote = kNone;
    uint8_t stashedInstrument = kNone;
    uint16_t stashedVolume = 0xFFFF;  // 0xFFFF: the entry had no volume byte
    bool noteCutActive = false;

    // Envelopes (XM instruments).
    bool keyReleased = false;
    bool volumeEnvelopeHeld = false;
    bool panningEnvelopeHeld = false;
    uint16_t volumeEnvelopePosition = 0;
    uint16_t panningEnvelopePosition = 0;

    // Auto-vibrato (XM instruments): its amplitude (depth x 256 once swept in) and sweep a
    // tick, its wave position, and the pitch offset it gives the voice around the pitch the
    // effects last sounded.
    uint16_t autoVibratoAmplitude = 0;
    uint16_t autoVibratoSweep = 0;
    uint8_t autoVibratoPosition = 0;
    int16_t autoVibratoOffset = 0;
    uint16_t soundingPitch = 0;

    // Voice, owned by the mixer. Linear addressing: position and end are 32-bit linear
    // addresses and fraction holds the fraction in its upper 16 bits. Segment addressing:
    // position holds the fraction in its upper and the offset in its lower 16 bits, end is
    // an offset in dataSegment, and fraction is unused.
    bool active = false;
    // The sample that takes the voice over when it reaches its end (ProTracker's instrument
    // without a note), doubled; kNone when none is queued.
    uint16_t queuedSample = kNone;
    uint32_t position = 0;
    uint32_t fraction = 0;
    uint32_t step = 0;  // integer part in the low, fraction in the high 16 bits
    // The step's next 16 fraction bits, which the kernels leave out: carried into the
    // fraction before each tick (carryStepResidues), `residueCarry` holding what is below
    // one fraction step.
    uint16_t stepResidue = 0;
    uint32_t residueCarry = 0;
    bool interpolate = false;
    // Rows of the table the mixer reads (MixerState::rows): the volumes in whole steps
    // (0..64), or in 64ths of a step (0..4096) with fine volume steps.
    uint16_t mixVolume = 0;
    uint16_t leftVolume = 0;
    uint16_t rightVolume = 0;
};

// The slides' own parameters, where each effect keeps its own (FastTracker 2).
struct SlideParameters {
    uint8_t portamentoUp = 0;
    uint8_t portamentoDown = 0;
    uint8_t volumeSlide = 0;  // also of 5xy and 6xy
    uint8_t finePortamentoUp = 0;
    uint8_t finePortamentoDown = 0;
    uint8_t fineVolumeUp = 0;
    uint8_t fineVolumeDown = 0;
    uint8_t extraFinePortamentoUp = 0;
    uint8_t extraFinePortamentoDown = 0;
    uint8_t globalVolumeSlide = 0;
    uint8_t panningSlide = 0;
};

// What a start of playback keeps: the pan, the effect parameters, amounts and counters (a
// second start recalls the last parameter the song left, and a retrigger without a note counts
// on), the fade volume, and the voice's loop, end and interpolation values (always set before
// they are used).
struct ChannelCarriedState {
    // Panning: -64 (left) .. +64 (right), or kSurroundPan together with surround.
    int32_t pan = 0;

    uint8_t lastParameter = 0;
    SlideParameters slideParameters;
    uint8_t arpeggioParameter = 0;
    uint8_t volumeSlideAmount = 0;
    uint8_t panSlideAmount = 0;
    uint8_t tremorCounter = 0;
    uint8_t tremorOffTicks = 0;
    uint8_t tremorOnTicks = 0;
    uint8_t retriggerVolumeCode = 0;
    uint8_t eventTicks = 0;
    uint8_t eventCounter = 0;
    uint8_t noteCutTick = 0;
    uint8_t noteCutCounter = 0;
    uint16_t fadeVolume = 0xFFFF;
    // Waveform selections, kept as the trackers keep them and not used: vibrato and tremolo
    // always follow the sine table.
    uint8_t vibratoWaveform = 0;
    uint8_t tremoloWaveform = 0;

    bool looped = false;
    uint32_t end = 0;
    uint16_t dataSegment = 0;
    uint32_t interpolationFactor = 0;
    int32_t leftRamp = 0, rightRamp = 0;
    int32_t lastLeft = 0, lastRight = 0;
    int32_t leftRampStep = 0, rightRampStep = 0;
};

struct Channel : ChannelStartState, ChannelCarriedState {};

}  // namespace playback
