#include "player/playback/effects.h"

#include "player/playback/envelopes.h"
#include "player/playback/pitch.h"
#include "player/playback/player_state.h"

#include <algorithm>

namespace playback {

namespace fx = player::effect;
using player::currentModule;

namespace {

uint8_t recall(const Channel& c, uint8_t parameter) { return parameter != 0 ? parameter : c.lastParameter; }

// The parameter a slide plays: a nonzero one (which the effect's own memory keeps), or what
// its tracker recalls for 0. `sharedNibble`: the shared memory recalls only its low nibble.
uint8_t slideParameter(Channel& c, const Entry& e, uint8_t& own, uint8_t parameter, bool sharedNibble = false) {
    switch (trackerRules().slideMemory) {
    case player::SlideMemory::PerEffect:
        if (e.volumeColumn) return parameter;
        if (parameter != 0) own = parameter;
        return own;
    case player::SlideMemory::None: return parameter;
    case player::SlideMemory::Shared: break;
    }
    if (parameter != 0) return parameter;
    return sharedNibble ? c.lastParameter & 0x0F : c.lastParameter;
}
bool realNote(uint8_t note) { return note < kKeyOff; }

uint16_t clampPitch(const Player& p, int32_t pitch) {
    return uint16_t(std::clamp<int32_t>(pitch, p.song.minimumPitch, p.song.maximumPitch));
}

void stopModulations(Channel& c, bool arpeggio, bool vibrato, bool tremolo) {
    if (arpeggio) c.arpeggioActive = false;
    if (vibrato) c.vibratoActive = false;
    if (tremolo) c.tremoloActive = false;
    c.tremorActive = false;
}

void arpeggio(Channel& c, uint8_t parameter) {
    c.arpeggioStep = 0;
    c.arpeggioParameter = parameter;
    c.arpeggioActive = true;
    c.arpeggioStopsAtBase = false;
    c.vibratoActive = c.tremoloActive = c.tremorActive = false;
}

void slide(Player& p, Channel& c, const Entry& e, bool down, uint8_t parameter) {
    c.slideActive = true;
    c.tonePortamentoActive = false;
    c.tonePortamentoResumable = true;
    c.slideDown = down;
    if (down) c.slideLowerLimit = p.song.minimumPitch;
    else c.slideUpperLimit = p.song.maximumPitch;
    if (realNote(e.note)) {
        c.pitch = noteToPitch(p, e.note, c);
    } else if (c.pitch == 0) {
        if (c.lastNote == kNone) return;
        c.pitch = noteToPitch(p, c.lastNote, c);
    }
    uint8_t& own = down ? c.slideParameters.portamentoDown : c.slideParameters.portamentoUp;
    c.slideSpeed = uint16_t(slideParameter(c, e, own, parameter) * 4);
}

void tonePortamento(Player& p, Channel& c, Entry& e, uint8_t parameter) {
    if (parameter != 0) c.tonePortamentoSpeed = uint16_t(parameter * 4);
    if (c.lastNote != kNone) {
        e.sampleRestart = false;
        if (trackerRules().tonePortamentoKeepsSample) e.sampleSetup = false;
    }
    c.slideSpeed = c.tonePortamentoSpeed;
    if (!realNote(e.note)) {
        if (c.tonePortamentoActive || c.tonePortamentoResumable) {
            c.slideDown = c.savedSlideDown;
            c.slideActive = c.tonePortamentoActive = true;
        }
        return;
    }
    if (c.pitch == 0) {
        if (c.lastNote == kNone) {
            c.rowEffect = 0;  // nothing to slide from: the entry counts as having no effect
            return;
        }
        c.pitch = noteToPitch(p, c.lastNote, c);
    }
    uint16_t target = noteToPitch(p, e.note, c);
    c.portamentoTuning = noteTuningOf(p, e.note, c);
    if (target == c.pitch) return;
    c.slideActive = c.tonePortamentoActive = true;
    c.slideDown = c.savedSlideDown = target < c.pitch;
    if (c.slideDown) c.slideLowerLimit = target;
    else c.slideUpperLimit = target;
}

void vibrato(Channel& c, const Entry& e, uint8_t parameter, int depthScale) {
    if (parameter != 0) {
        if (parameter >> 4) c.vibratoSpeed = parameter >> 4;
        c.vibratoDepth = uint8_t((parameter & 0x0F) * depthScale);
    }
    c.vibratoActive = true;
    c.vibratoStopsAtHalf = false;
    stopModulations(c, true, false, true);
    if (realNote(e.note)) c.vibratoPosition = 0;
}

// False when the parameter names both directions (then nothing slides).
bool volumeSlide(Channel& c, const Entry& e, uint8_t parameter) {
    uint8_t v = slideParameter(c, e, c.slideParameters.volumeSlide, parameter, trackerRules().volumeSlideRecallsLowNibble);
    if (v > 15) {
        if (v & 0x0F) return false;
        c.volumeSlideDown = false;
        c.volumeSlideAmount = v >> 4;
    } else {
        c.volumeSlideDown = true;
        c.volumeSlideAmount = v;
    }
    c.volumeSlideActive = true;
    return true;
}

void tremolo(Channel& c, const Entry& e, uint8_t parameter) {
    if (trackerRules().sharedEffectMemory) {
        uint8_t v = recall(c, parameter);
        c.tremoloSpeed = v >> 4;
        c.tremoloDepth = v & 0x0F;
    } else if (parameter != 0) {
        if (parameter >> 4) c.tremoloSpeed = parameter >> 4;
        c.tremoloDepth = parameter & 0x0F;
    }
    c.tremoloActive = true;
    stopModulations(c, true, true, false);
    if (realNote(e.note)) c.tremoloPosition = 0;
}

void setPanning(Channel& c, uint8_t parameter) {
    if (parameter == 0xA4) {
        c.pan = kSurroundPan;
        c.surround = true;
        return;
    }
    if (trackerRules().panningByteFullRange) {
        c.pan = (int32_t(parameter) - 127) >> 1;
    } else {
        if (parameter > 0x80) return;
        c.pan = int32_t(parameter) - 64;
    }
    c.surround = false;
}

void fineSlide(Player& p, Channel& c, Entry& e, int32_t amount, bool withNote) {
    if (withNote) {
        e.fineSlidePending = true;
        e.fineSlideAmount = int16_t(amount);
        return;
    }
    // Held inside the pitch range: past it the period would reach 0 or wrap.
    c.pitch = clampPitch(p, int32_t(c.pitch) + amount);
    setChannelFrequency(p, c.pitch, c);
}

void setTempo(Player& p, uint8_t tempo) {
    p.song.tempo = tempo;
    setTempoTiming(p.settings.mixingRate, tempo);
}

void setFinetune(Player& p, Channel& c, const Entry& e, uint8_t x) {
    if (e.instrument == kNone || c.currentSample == kNone || (c.currentSample >> 1) >= player::kMaxSamples) return;
    SampleTuning& s = p.song.tuning[size_t(c.currentSample >> 1)];
    // FastTracker 2: sixteen steps over the whole range, x = 8 being 0; ProTracker: the
    // nibble as a signed finetune; MultiTracker keeps its finetune in the C4 speed.
    const player::TrackerRules& rules = trackerRules();
    if (rules.finetuneEffectAsXm) s.finetune = int8_t(x * 16 - 128);
    else if (rules.proTrackerPeriods) s.finetune = int8_t(x >= 8 ? x - 16 : x);
    else s.c4Speed = player::kModFinetuneC4Speed[x];
}

// E60 / SB0 sets the loop's row; E6x / SBx (x > 0) starts a loop of x repeats or counts
// one down, jumping back while repeats are left.
void patternLoop(Player& p, Channel& c, uint8_t x) {
    SongState& s = p.song;
    const player::TrackerRules& rules = trackerRules();
    PatternLoop& loop = rules.patternLoopPerChannel ? c.loop : s.loop;
    if (x == 0) {
        // The row that holds it, also when a break in the row moves the song on.
        loop.row = s.rowPlaying;
        return;
    }
    if (loop.count == 0) {
        loop.count = x;
    } else if (--loop.count == 0) {
        if (rules.finishedLoopMovesItsRow) loop.row = uint8_t(s.rowPlaying + 1);
        return;
    }
    loopJump(p, loop.row);
}

// A fine slide's amount x: FastTracker 2 recalls the effect's own for 0; elsewhere 0 slides
// by 0.
uint8_t fineParameter(Channel& c, const Entry& e, uint8_t& own, uint8_t x) {
    return trackerRules().slideMemory == player::SlideMemory::PerEffect ? slideParameter(c, e, own, x) : x;
}

// A fine volume slide's amount x: FastTracker 2 recalls the effect's own for 0; elsewhere the
// low nibble of the channel's last parameter.
uint8_t fineVolumeParameter(Channel& c, const Entry& e, uint8_t& own, uint8_t x) {
    if (trackerRules().slideMemory == player::SlideMemory::PerEffect) return slideParameter(c, e, own, x);
    return x != 0 ? x : c.lastParameter & 0x0F;
}

void extendedRetrigger(Channel& c, const Entry& e, uint8_t x) {
    if (c.currentSample == kNone) return;
    uint8_t note = realNote(e.note) ? e.note : c.lastNote;
    if (note == kNone || (trackerRules().retriggerNeedsInterval && x == 0)) return;
    c.stashedNote = note;
    c.stashedInstrument = c.currentSample;
    c.retriggerActive = c.retriggerFromExtended = true;
    c.eventCounter = 1;
    c.eventTicks = x;
    c.retriggerVolumeCode = 0;
}

void extended(Player& p, Channel& c, Entry& e, uint8_t parameter) {
    uint8_t x = parameter & 0x0F;
    switch (parameter >> 4) {
    case 0x1: fineSlide(p, c, e, fineParameter(c, e, c.slideParameters.finePortamentoUp, x) * 4, realNote(e.note)); break;
    case 0x2: fineSlide(p, c, e, -(fineParameter(c, e, c.slideParameters.finePortamentoDown, x) * 4), realNote(e.note)); break;
    case 0x3: c.glissando = (x & 1) != 0; break;
    case 0x4: c.vibratoWaveform = x; break;
    case 0x5: setFinetune(p, c, e, x); break;
    case 0x6: patternLoop(p, c, x); break;
    case 0x7: c.tremoloWaveform = x; break;
    case 0x9: extendedRetrigger(c, e, x); break;
    case 0xA:
        x = fineVolumeParameter(c, e, c.slideParameters.fineVolumeUp, x);
        c.volume = uint8_t(std::min(c.volume + x, 64));
        break;
    case 0xB:
        x = fineVolumeParameter(c, e, c.slideParameters.fineVolumeDown, x);
        c.volume = c.volume <= x ? 0 : uint8_t(c.volume - x);
        break;
    case 0xC:
        c.noteCutActive = true;
        c.noteCutCounter = 1;
        c.noteCutTick = x;
        break;
    case 0xE:
        // The row plays once and is then held for x more rows, as the trackers do.
        p.song.patternDelayActive = true;
        p.song.patternDelayRows = uint8_t(x + 1);
        p.song.patternDelayCount = 1;
        break;
    default: break;  // 0, 8, F: nothing; D (note delay) is taken by the row reader
    }
}

void retriggerWithVolume(Channel& c, const Entry& e, uint8_t parameter) {
    if (realNote(e.note) && e.instrument != kNone && c.currentSample != kNone) {
        c.retriggerVolumeCode = parameter >> 4;
        c.eventTicks = parameter & 0x0F;
        c.stashedInstrument = c.currentSample;
        c.stashedNote = e.note;
        c.eventCounter = 1;
        c.retriggerActive = true;
        return;
    }
    if ((parameter >> 4) == 8) return;
    if (parameter != 0) {
        c.retriggerVolumeCode = parameter >> 4;
        c.eventTicks = parameter & 0x0F;
    }
    c.retriggerActive = true;
}

void globalVolumeSlide(Channel& c, const Entry& e, uint8_t parameter) {
    uint8_t v = slideParameter(c, e, c.slideParameters.globalVolumeSlide, parameter);
    if (v > 15 && (v & 0x0F)) return;
    c.globalSlideUp = v > 15;
    c.globalSlideAmount = v > 15 ? v >> 4 : v;
    c.globalSlideActive = true;
}

void panningSlide(Channel& c, const Entry& e, uint8_t parameter) {
    uint8_t v = slideParameter(c, e, c.slideParameters.panningSlide, parameter);
    if (v > 15 && (v & 0x0F)) return;
    c.panSlideRight = v > 15;
    c.panSlideLeft = !c.panSlideRight;
    c.panSlideAmount = v > 15 ? v >> 4 : v;
}

void setEnvelopePosition(Channel& c, uint8_t parameter) {
    if (c.lastInstrument == kNone) return;
    const player::Envelope& env = currentModule().instruments[c.lastInstrument >> 1].volumeEnvelope;
    if (!(env.type & player::envelope_type::kOn) || env.pointCount == 0) return;
    int k = std::min<int>({parameter, env.pointCount - 1, player::kEnvelopePoints - 1});
    c.volumeEnvelopePosition = player::envelopePoint(env, k).x;
}

}  // namespace

void rowStartEffects(Player& p, Channel& c, Entry& e, uint8_t effect, uint8_t parameter) {
    if (realNote(e.note) && e.instrument != kNone) {
        if (c.arpeggioActive) {
            c.arpeggioActive = false;
            setChannelFrequency(p, c.pitch, c);
        }
        if (c.vibratoActive) {
            c.vibratoActive = false;
            setChannelFrequency(p, c.pitch, c);
        }
        c.tremoloActive = c.tremorActive = false;
    }
    if (e.volumeSet) c.tremoloBase = c.volume;
    switch (effect) {
    case fx::kArpeggio:
        if (trackerRules().effectZeroIsArpeggio) arpeggio(c, parameter);
        break;
    case fx::kS3mArpeggio: arpeggio(c, recall(c, parameter)); break;
    case fx::kPortamentoUp: slide(p, c, e, false, parameter); break;
    case fx::kPortamentoDown: slide(p, c, e, true, parameter); break;
    case fx::kTonePortamento: tonePortamento(p, c, e, parameter); break;
    case fx::kVibrato: vibrato(c, e, parameter, 4); break;
    case fx::kFineVibrato: vibrato(c, e, parameter, 1); break;
    case fx::kTonePortamentoVolumeSlide:
        if (volumeSlide(c, e, parameter)) tonePortamento(p, c, e, 0);
        break;
    case fx::kVibratoVolumeSlide:
        c.vibratoActive = true;
        c.vibratoStopsAtHalf = false;
        volumeSlide(c, e, parameter);
        break;
    case fx::kTremolo: tremolo(c, e, parameter); break;
    case fx::kSetPanning: setPanning(c, parameter); break;
    case fx::kSampleOffset: {
        const bool recalls = trackerRules().sharedEffectMemory;
        uint8_t v = parameter == 0 && recalls ? c.lastParameter : parameter;
        if (v != 0 || recalls) c.sampleOffset = uint16_t(v << 8);
        break;
    }
    case fx::kVolumeSlide: volumeSlide(c, e, parameter); break;
    case fx::kPositionJump: positionJump(p, parameter); break;
    case fx::kSetVolume: c.volume = std::min<uint8_t>(parameter, 64); break;
    case fx::kPatternBreak: patternBreak(p, uint8_t((parameter >> 4) * 10 + (parameter & 0x0F))); break;
    case fx::kExtended: extended(p, c, e, parameter); break;
    case fx::kSetSpeedTempo:
        if (parameter == 0) break;
        if (parameter < 0x20) p.song.speed = parameter;
        else setTempo(p, parameter);
        break;
    case fx::kExtraFinePortamentoDown:
        fineSlide(p, c, e, -int32_t(fineParameter(c, e, c.slideParameters.extraFinePortamentoDown, parameter)),
                  e.note != kNone);
        break;
    case fx::kExtraFinePortamentoUp:
        fineSlide(p, c, e, fineParameter(c, e, c.slideParameters.extraFinePortamentoUp, parameter), e.note != kNone);
        break;
    case fx::kTremor:
        c.tremorOffTicks = parameter & 0x0F;
        c.tremorOnTicks = parameter >> 4;
        c.tremorActive = true;
        c.tremorCounter = c.tremorPhase = 0;
        c.arpeggioActive = c.vibratoActive = c.tremoloActive = false;
        break;
    case fx::kSetSpeed:
        if (parameter != 0) p.song.speed = parameter;
        break;
    case fx::kSetTempo:
        if (parameter != 0) setTempo(p, parameter);
        break;
    case fx::kRetrigger: retriggerWithVolume(c, e, parameter); break;
    case fx::kSetGlobalVolume: p.song.globalVolume = std::min<uint8_t>(parameter, 64); break;
    case fx::kSetPanning16: {
        uint8_t v = uint8_t(parameter + 1);
        c.pan = v <= 1 ? -64 : v * 8 - 64;
        break;
    }
    case fx::kVolumeColumnA: c.vibratoSpeed = parameter; break;
    case fx::kVolumeColumnB:
        c.vibratoDepth = parameter;
        c.vibratoActive = true;
        c.vibratoStopsAtHalf = false;
        stopModulations(c, true, false, true);
        break;
    case fx::kGlobalVolumeSlide: globalVolumeSlide(c, e, parameter); break;
    case fx::kPanningSlide: panningSlide(c, e, parameter); break;
    case fx::kSetEnvelopePosition: setEnvelopePosition(c, parameter); break;
    default: break;  // key off is handled with the note; other codes do nothing
    }
}

void volumeColumnEffect(Player& p, Channel& c, Entry& e, uint8_t volumeByte) {
    uint8_t x = volumeByte & 0x0F;
    e.volumeColumn = true;
    switch (volumeByte >> 4) {
    case 0x6: rowStartEffects(p, c, e, fx::kVolumeSlide, x); break;
    case 0x7: rowStartEffects(p, c, e, fx::kVolumeSlide, uint8_t(x << 4)); break;
    case 0x8: rowStartEffects(p, c, e, fx::kExtended, uint8_t(0xB0 + x)); break;
    case 0x9: rowStartEffects(p, c, e, fx::kExtended, uint8_t(0xA0 + x)); break;
    case 0xA: rowStartEffects(p, c, e, fx::kVolumeColumnA, x); break;
    case 0xB: rowStartEffects(p, c, e, fx::kVolumeColumnB, x); break;
    case 0xC: rowStartEffects(p, c, e, fx::kSetPanning16, x); break;
    case 0xD: rowStartEffects(p, c, e, fx::kPanningSlide, x); break;
    case 0xE: rowStartEffects(p, c, e, fx::kPanningSlide, uint8_t(x << 4)); break;
    case 0xF: rowStartEffects(p, c, e, fx::kTonePortamento, uint8_t(x << 4)); break;
    default: break;  // 5: nothing
    }
    e.volumeColumn = false;
}

}  // namespace playback
