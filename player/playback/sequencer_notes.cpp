// The note side of a pattern entry: instrument and sample choice, the volume column, the
// XM relative note, key off, and the trigger that starts the voice.
#include "player/playback/auto_vibrato.h"
#include "player/playback/effects.h"
#include "player/playback/fading_voices.h"
#include "player/playback/player_state.h"
#include "player/playback/sequencer.h"

#include <algorithm>

namespace playback {

using player::currentModule;
using player::Module;

namespace {

bool realNote(uint8_t note) { return note < kKeyOff; }

uint8_t chooseSample(const Module& m, const Entry& e) {
    if (e.instrument == kNone) return kNone;
    if (!m.rules.instrumentsWithEnvelopes) return e.instrument;
    const player::Instrument& ins = m.instruments[e.instrument >> 1];
    if (realNote(e.note)) return player::sampleForNote(ins, e.note >> 1);
    return ins.firstSample;
}

void applyVolumeByte(Player& p, Channel& c, Entry& e, const player::TrackerRules& rules) {
    if (e.volume == 0xFFFF) return;
    uint8_t v = uint8_t(e.volume);
    if (!rules.volumeColumnCommands) {
        c.volume = v > 64 ? 0 : v;
        e.volumeSet = true;
        return;
    }
    if (v >= 0x10 && v <= 0x50) {
        c.volume = uint8_t(v - 0x10);
        e.volumeSet = true;
    } else if (v > 0x50) {
        volumeColumnEffect(p, c, e, v);
    }
}

void cutVoice(Channel& c) {
    voiceReplaced(playerState(), c);
    c.step = 0;
    c.leftRampStep = c.rightRampStep = 0;
    c.position = c.end;
    c.looped = false;
    c.active = false;
}

void keyOff(const Module& m, Channel& c, Entry& e) {
    e.note = kNone;
    if (m.rules.keyOffReleasesEnvelopes) {
        c.keyReleased = true;
        c.volumeEnvelopeHeld = c.panningEnvelopeHeld = false;
        if (c.lastInstrument == kNone) return;
        const player::Instrument& ins = m.instruments[c.lastInstrument >> 1];
        // With a volume envelope the envelope and the fadeout end the note.
        if (ins.volumeEnvelope.type & player::envelope_type::kOn) return;
    }
    cutVoice(c);
}

}  // namespace

void noteAndInstrument(Player& p, Channel& c, Entry& e) {
    e.instrumentGiven = e.volumeSet = false;
    e.fineSlidePending = false;
    e.sampleRestart = e.sampleSetup = true;
    const Module& m = currentModule();
    const player::TrackerRules& rules = m.rules;
    if (rules.portamentoKeepsInstrument && c.lastInstrument != kNone && e.instrument != kNone &&
        (e.effect == player::effect::kTonePortamento || (e.volume != 0xFFFF && (e.volume >> 4) == 0xF) ||
         e.note == kKeyOff))
        e.instrument = c.lastInstrument;
    bool swap = false;
    if (e.instrument != kNone) {
        if (e.note == kNone && e.instrument != c.lastInstrument) {
            if (rules.instrumentAloneRestartsNote) e.note = c.lastNote;
            swap = rules.instrumentAloneSwapsAtLoopEnd;
        }
        c.lastInstrument = e.instrument;
        e.instrumentGiven = true;
    } else {
        if (e.effect == player::effect::kRetrigger && (e.note == kNone || e.note == kKeyOff)) e.note = c.lastNote;
        if (realNote(e.note) || e.effect == player::effect::kRetrigger) e.instrument = c.lastInstrument;
    }
    uint8_t sample = chooseSample(m, e);
    if (sample != kNone) {
        c.currentSample = sample;
        if (rules.samplesSetPanning) c.pan = (int32_t(sampleOf(m, sample)->panning) - 128) >> 1;
        // The playing sample goes on to its end; a voice that has ended stays silent.
        if (swap && c.active) c.queuedSample = sample;
    }
    if (rules.slidesRunUntilNote && e.note != kNone) {
        c.vibratoStopsAtHalf = true;
        c.slideActive = false;
    }
    const player::Sample* current = sampleOf(m, c.currentSample);
    if (e.instrumentGiven && current != nullptr) {
        c.volume = uint8_t(std::min<uint16_t>(current->volume, 64));
        e.volumeSet = true;
    }
    applyVolumeByte(p, c, e, rules);
    if (rules.samplesTransposeNotes && realNote(e.note) && current != nullptr)
        e.note = uint8_t(std::clamp(int(e.note) + 2 * current->relativeNote, 0, 238));
    if (realNote(e.note)) c.keyReleased = false;
    if (e.effect == player::effect::kKeyOff || e.note == kKeyOff) keyOff(m, c, e);
}

void noteTrigger(Player& p, Channel& c, Entry& e) {
    const Module& m = currentModule();
    const player::Sample* sample = sampleOf(m, c.currentSample);
    if (!realNote(e.note) || sample == nullptr) return;
    SongState& s = p.song;
    c.lastNote = e.note;
    // The voice starts again from its sample's start (or offset).
    if (e.sampleRestart && e.sampleSetup) voiceReplaced(p, c);
    if (e.sampleRestart) {
        if (m.rules.globalVolumeLatchedAtNote) c.globalVolumeLatch = p.song.globalVolume;
        c.tonePortamentoResumable = false;
        int32_t pitch = noteToPitch(p, e.note, c);
        c.noteTuning = noteTuningOf(p, e.note, c);
        if (e.fineSlidePending) pitch = std::clamp<int32_t>(pitch + e.fineSlideAmount, s.minimumPitch, s.maximumPitch);
        c.pitch = uint16_t(pitch);
        setChannelFrequency(p, c.pitch, c);
        if (p.settings.interpolation) c.leftRampStep = c.rightRampStep = 0;
    }
    c.fadeVolume = 0xFFFF;
    c.volumeEnvelopePosition = c.panningEnvelopePosition = 0;
    c.volumeEnvelopeHeld = c.panningEnvelopeHeld = false;
    if (m.rules.instrumentsWithEnvelopes && c.lastInstrument != kNone)
        startAutoVibrato(c, m.instruments[c.lastInstrument >> 1].vibrato);
    if (!e.sampleSetup) return;
    const player::Sample* previous = sampleOf(m, c.playingSample);
    c.playingSample = c.currentSample;
    c.queuedSample = kNone;
    c.looped = sample->loops != 0;
    const bool linear = m.sampleStorage == player::SampleStorage::Xms;
    uint32_t start = sample->dataStart;
    uint32_t end = linear ? sample->dataEnd : (sample->dataEnd & 0xFFFF);
    if (c.rowEffect == player::effect::kSampleOffset) {
        if (linear) {
            start = std::min(start + c.sampleOffset, end);
        } else {
            uint32_t offset = (start & 0xFFFF) + c.sampleOffset;
            if (offset > 0xFFFF || offset > end) offset = end;
            start = (start & 0xFFFF0000u) | offset;
        }
    }
    c.end = end;
    c.dataSegment = uint16_t(start >> 16);
    if (e.sampleRestart) {
        c.position = linear ? start : (start & 0xFFFF);
        c.fraction = 0;
        c.residueCarry = 0;
        // A sample slot without data never sounds.
        c.active = sample->hasData();
    } else if (c.active) {
        if (!linear) {
            if (c.position > end) c.position = end;
        } else if (previous != nullptr && c.position >= previous->dataStart) {
            c.position = std::min(start + (c.position - previous->dataStart), end);
        }
    }
}

}  // namespace playback
