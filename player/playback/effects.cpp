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
    c.slideSpeed = uint16_t(recall(c, parameter) * 4);
}

void tonePortamento(Player& p, Channel& c, Entry& e, uint8_t parameter) {
    if (parameter != 0) c.tonePortamentoSpeed = uint16_t(parameter * 4);
    if (c.lastNote != kNone) {
        e.sampleRestart = false;
        if (isXm()) e.sampleSetup = false;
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
bool volumeSlide(Channel& c, uint8_t parameter) {
    uint8_t v = parameter;
    if (v == 0) v = isS3m() ? (c.lastParameter & 0x0F) : c.lastParameter;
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
    if (isS3m()) {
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
    if (isXm()) {
        c.pan = (int32_t(parameter) - 127) >> 1;
    } else {
        if (parameter > 0x80) return;
        c.pan = int32_t(parameter) - 64;
    }
    c.surround = false;
}

void fineSlide(Player& p, Channel& c, int32_t amount, bool withNote) {
    if (withNote) {
        p.song.fineSlidePending = true;
        p.song.fineSlideAmount = int16_t(amount);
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
    // MOD: the nibble as a signed finetune; XM: sixteen steps over the whole range, x = 8
    // being 0; MTM keeps its finetune in the C4 speed.
    if (isXm()) s.finetune = int8_t(x * 16 - 128);
    else if (currentModule().sourceFormat == player::SourceFormat::Mod) s.finetune = int8_t(x >= 8 ? x - 16 : x);
    else s.c4Speed = player::kModFinetuneC4Speed[x];
}

void patternLoop(Player& p, uint8_t x) {
    SongState& s = p.song;
    if (x == 0) {
        if (s.loopActive) return;
        // The row cursor, not the row's start: a break or jump earlier in this row has moved
        // it, together with row and order, to where the song goes on.
        s.loopCursor = s.cursor;
        s.loopPattern = s.patternStart;
        s.loopRow = s.row;
        s.loopOrder = s.order;
        s.loopPointSet = true;
        return;
    }
    if (!s.loopPointSet) {
        if (!isXm() && !isS3m()) return;
        s.loopCursor = s.loopPattern = s.patternStart;
        s.loopRow = 0;
        s.loopOrder = s.order;
        s.loopCount = x;
        s.loopActive = s.loopPointSet = true;
    }
    if (!s.loopActive) {
        s.loopCount = x;
        s.loopActive = true;
    }
    if (s.loopCount > 0) {
        --s.loopCount;
        s.cursor = s.loopCursor;
        s.patternStart = s.loopPattern;
        s.row = s.loopRow;
        s.order = s.loopOrder;
        s.loopJumpDone = true;
    } else {
        s.loopActive = s.loopPointSet = s.loopJumpDone = false;
    }
}

void extendedRetrigger(Channel& c, const Entry& e, uint8_t x) {
    if (c.currentSample == kNone) return;
    uint8_t note = realNote(e.note) ? e.note : c.lastNote;
    if (note == kNone || (isXm() && x == 0)) return;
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
    case 0x1: fineSlide(p, c, x * 4, realNote(e.note)); break;
    case 0x2: fineSlide(p, c, -(x * 4), realNote(e.note)); break;
    case 0x3: c.glissando = (x & 1) != 0; break;
    case 0x4: p.song.vibratoWaveform = x; break;
    case 0x5: setFinetune(p, c, e, x); break;
    case 0x6: patternLoop(p, x); break;
    case 0x7: p.song.tremoloWaveform = x; break;
    case 0x9: extendedRetrigger(c, e, x); break;
    case 0xA:
        if (x == 0) x = c.lastParameter & 0x0F;
        c.volume = uint8_t(std::min(c.volume + x, 64));
        break;
    case 0xB:
        if (x == 0) x = c.lastParameter & 0x0F;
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

void globalVolumeSlide(Player& p, const Channel& c, uint8_t parameter) {
    uint8_t v = recall(c, parameter);
    if (v > 15 && (v & 0x0F)) return;
    p.song.globalSlideUp = v > 15;
    p.song.globalSlideAmount = v > 15 ? v >> 4 : v;
    p.song.globalSlideActive = true;
}

void panningSlide(Channel& c, uint8_t parameter) {
    uint8_t v = recall(c, parameter);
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
    SongState& s = p.song;
    switch (effect) {
    case fx::kArpeggio:
        if (!isS3m()) arpeggio(c, parameter);
        break;
    case fx::kS3mArpeggio: arpeggio(c, recall(c, parameter)); break;
    case fx::kPortamentoUp: slide(p, c, e, false, parameter); break;
    case fx::kPortamentoDown: slide(p, c, e, true, parameter); break;
    case fx::kTonePortamento: tonePortamento(p, c, e, parameter); break;
    case fx::kVibrato: vibrato(c, e, parameter, 4); break;
    case fx::kFineVibrato: vibrato(c, e, parameter, 1); break;
    case fx::kTonePortamentoVolumeSlide:
        if (volumeSlide(c, parameter)) tonePortamento(p, c, e, 0);
        break;
    case fx::kVibratoVolumeSlide:
        c.vibratoActive = true;
        c.vibratoStopsAtHalf = false;
        volumeSlide(c, parameter);
        break;
    case fx::kTremolo: tremolo(c, e, parameter); break;
    case fx::kSetPanning: setPanning(c, parameter); break;
    case fx::kSampleOffset: {
        uint8_t v = parameter == 0 && isS3m() ? c.lastParameter : parameter;
        if (v != 0 || isS3m()) s.sampleOffset = uint16_t(v << 8);
        break;
    }
    case fx::kVolumeSlide: volumeSlide(c, parameter); break;
    case fx::kPositionJump: positionJump(p, parameter); break;
    case fx::kSetVolume: c.volume = std::min<uint8_t>(parameter, 64); break;
    case fx::kPatternBreak: patternBreak(p, uint8_t((parameter >> 4) * 10 + (parameter & 0x0F))); break;
    case fx::kExtended: extended(p, c, e, parameter); break;
    case fx::kSetSpeedTempo:
        if (parameter == 0) break;
        if (parameter < 0x20) p.song.speed = parameter;
        else setTempo(p, parameter);
        break;
    case fx::kExtraFinePortamentoDown: fineSlide(p, c, -int32_t(parameter), e.note != kNone); break;
    case fx::kExtraFinePortamentoUp: fineSlide(p, c, parameter, e.note != kNone); break;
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
    case fx::kGlobalVolumeSlide: globalVolumeSlide(p, c, parameter); break;
    case fx::kPanningSlide: panningSlide(c, parameter); break;
    case fx::kSetEnvelopePosition: setEnvelopePosition(c, parameter); break;
    default: break;  // key off is handled with the note; other codes do nothing
    }
}

void volumeColumnEffect(Player& p, Channel& c, Entry& e, uint8_t volumeByte) {
    uint8_t x = volumeByte & 0x0F;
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
}

}  // namespace playback
