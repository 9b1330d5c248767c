// The effect ticks: every tick of a row after its first runs the effects the row set up.
#include "player/playback/effects.h"
#include "player/playback/envelopes.h"
#include "player/playback/fading_voices.h"
#include "player/playback/pitch.h"
#include "player/playback/player_state.h"

#include <algorithm>

namespace playback {

using player::currentModule;

namespace {

// One channel's slide of the song's global volume: the slides of several channels add up.
void globalVolumeSlideTick(SongState& s, Channel& c) {
    uint8_t& g = s.globalVolume;
    if (c.globalSlideUp) {
        int v = g + c.globalSlideAmount;
        g = uint8_t(std::min(v, 64));
        if (v >= 64) c.globalSlideActive = false;
    } else if (g > c.globalSlideAmount) {
        g = uint8_t(g - c.globalSlideAmount);
    } else {
        g = 0;
        c.globalSlideActive = false;
    }
}

void tremorTick(Channel& c) {
    uint8_t limit = c.tremorPhase == 0 ? c.tremorOffTicks : c.tremorOnTicks;
    if (c.tremorCounter != limit) {
        ++c.tremorCounter;
        return;
    }
    const player::Sample* s = sampleOf(c.currentSample);
    c.volume = c.tremorPhase == 0 ? (s != nullptr ? uint8_t(std::min<uint16_t>(s->volume, 64)) : 0) : 0;
    c.tremorCounter = 0;
    c.tremorPhase ^= 1;
}

void panSlideTick(Channel& c) {
    if (c.panSlideLeft) {
        c.pan -= c.panSlideAmount;
        if (c.pan <= -64) {
            c.pan = -64;
            c.panSlideLeft = false;
        }
    } else if (c.panSlideRight) {
        c.pan += c.panSlideAmount;
        if (c.pan >= 64) {
            c.pan = 64;
            c.panSlideRight = false;
        }
    }
}

void volumeSlideTick(Channel& c) {
    if (c.volumeSlideDown) {
        if (c.volume > c.volumeSlideAmount) {
            c.volume = uint8_t(c.volume - c.volumeSlideAmount);
        } else {
            c.volume = 0;
            c.volumeSlideActive = false;
        }
    } else {
        int v = c.volume + c.volumeSlideAmount;
        c.volume = uint8_t(std::min(v, 64));
        if (v >= 64) c.volumeSlideActive = false;
    }
}

uint16_t notePitchFor(const Player& p, const Channel& c, int n) { return noteToPitch(p, uint8_t(2 * n), c); }

// Glissando: the note pitch nearest to p in the direction of the slide.
uint16_t glissandoPitch(const Player& p, const Channel& c, uint16_t pitch) {
    if (c.slideDown) {
        for (int n = 119; n >= 1; --n)
            if (notePitchFor(p, c, n) <= pitch) return notePitchFor(p, c, n);
    } else {
        for (int n = 0; n <= 118; ++n)
            if (notePitchFor(p, c, n) >= pitch) return notePitchFor(p, c, n);
    }
    return pitch;
}

void slideTick(Player& p, Channel& c) {
    int32_t pitch = c.pitch, speed = c.slideSpeed;
    bool reached;
    if (!c.slideDown) {
        reached = (pitch > 0 && speed >= 65536 - pitch) || pitch + speed >= c.slideUpperLimit;
        if (!reached) pitch += speed;
    } else {
        reached = pitch <= speed || pitch - speed <= c.slideLowerLimit;
        if (!reached) pitch -= speed;
    }
    if (reached) {
        if (!c.tonePortamentoActive) {
            // A plain slide past the pitch range freezes the voice instead of sounding the limit.
            c.step = 0;
            c.leftRampStep = c.rightRampStep = 0;
            c.slideActive = c.tonePortamentoActive = false;
            c.tonePortamentoResumable = true;
            return;
        }
        pitch = c.slideDown ? c.slideLowerLimit : c.slideUpperLimit;
        c.noteTuning = c.portamentoTuning;
        if (trackerRules().slidesRunUntilNote && c.slideDown) c.slideDown = false;
        else c.slideActive = c.tonePortamentoActive = c.tonePortamentoResumable = false;
    }
    c.pitch = uint16_t(pitch);
    setChannelFrequency(p, c.glissando ? glissandoPitch(p, c, c.pitch) : c.pitch, c);
}

void vibratoTick(Player& p, Channel& c) {
    c.vibratoPosition = (c.vibratoPosition + c.vibratoSpeed) & 63;
    int32_t d = (c.vibratoDepth * kVibratoSine[c.vibratoPosition & 31]) >> 7;
    int32_t value;
    if (c.vibratoPosition > 31) {
        value = std::min<int32_t>(c.pitch + d, p.song.maximumPitch);
    } else if (c.vibratoStopsAtHalf) {
        c.vibratoActive = false;
        value = c.pitch;
    } else {
        value = c.pitch - p.song.minimumPitch < d ? p.song.minimumPitch : c.pitch - d;
    }
    setChannelFrequency(p, uint16_t(value), c);
}

void tremoloTick(Channel& c) {
    c.tremoloPosition = (c.tremoloPosition + c.tremoloSpeed) & 63;
    int d = (c.tremoloDepth * kVibratoSine[c.tremoloPosition & 31]) >> (trackerRules().halfDepthTremolo ? 7 : 6);
    if (c.tremoloPosition <= 31) c.volume = uint8_t(std::min(c.tremoloBase + d, 64));
    else c.volume = c.tremoloBase <= d ? 0 : uint8_t(c.tremoloBase - d);
}

void arpeggioTick(Player& p, Channel& c) {
    int offset;
    switch (c.arpeggioStep) {
    case 1: offset = c.arpeggioParameter & 0x0F; break;
    case 2:
        offset = 0;
        if (c.arpeggioStopsAtBase) c.arpeggioActive = false;
        break;
    default:
        c.arpeggioStep = 0;
        offset = c.arpeggioParameter >> 4;
        break;
    }
    ++c.arpeggioStep;
    int note = std::min((c.lastNote + 2 * offset) & 0xFF, 238);
    setChannelFrequency(p, noteToPitch(p, uint8_t(note), c), c);
}

uint8_t retriggerVolume(uint8_t volume, uint8_t code) {
    int v;
    switch (code) {
    case 6: v = 2 * volume / 3; break;
    case 7: v = volume / 2; break;
    case 14: v = 3 * volume / 2; break;
    case 15: v = 2 * volume; break;
    default: v = std::max(volume + kRetriggerVolume[code & 0x0F], 0); break;
    }
    return uint8_t(std::min(v, 64));
}

void retriggerTick(Player& p, Channel& c) {
    if (trackerRules().retriggerEndsWithVoice && !c.active) {
        c.retriggerActive = false;
        return;
    }
    if (c.eventCounter != c.eventTicks) {
        ++c.eventCounter;
        return;
    }
    c.volume = retriggerVolume(c.volume, c.retriggerVolumeCode);
    c.eventCounter = trackerRules().volumeRetriggerWaitsATickMore && !c.retriggerFromExtended ? 0 : 1;
    const player::Sample* s = sampleOf(c.stashedInstrument);
    if (s == nullptr) return;
    voiceReplaced(p, c);
    c.currentSample = c.stashedInstrument;
    c.pitch = noteToPitch(p, c.stashedNote, c);
    setChannelFrequency(p, c.pitch, c);
    c.playingSample = c.stashedInstrument;
    c.queuedSample = kNone;
    c.looped = s->loops != 0;
    const bool linear = currentModule().sampleStorage == player::SampleStorage::Xms;
    c.end = linear ? s->dataEnd : (s->dataEnd & 0xFFFF);
    c.dataSegment = uint16_t(s->dataStart >> 16);
    c.position = linear ? s->dataStart : (s->dataStart & 0xFFFF);
    c.active = s->hasData();
}

void noteDelayTick(Player& p, Channel& c, uint8_t channel) {
    if (c.eventCounter < c.eventTicks) {
        ++c.eventCounter;
        return;
    }
    c.noteDelayActive = false;
    Entry e;
    e.channel = channel;
    e.note = c.stashedNote;
    e.instrument = c.stashedInstrument;
    e.volume = c.stashedVolume;
    e.effect = player::effect::kExtended;
    noteAndInstrument(p, c, e);
    noteTrigger(p, c, e);
}

void channelTick(Player& p, Channel& c, uint8_t channel) {
    if (c.globalSlideActive) globalVolumeSlideTick(p.song, c);
    if (c.tremorActive) tremorTick(c);
    panSlideTick(c);
    if (c.volumeSlideActive) volumeSlideTick(c);
    if (c.slideActive) slideTick(p, c);
    if (c.vibratoActive) vibratoTick(p, c);
    if (c.tremoloActive) tremoloTick(c);
    if (c.arpeggioActive) arpeggioTick(p, c);
    if (c.retriggerActive) retriggerTick(p, c);
    if (c.noteDelayActive) noteDelayTick(p, c, channel);
    if (c.noteCutActive) {
        if (c.noteCutCounter < c.noteCutTick) {
            ++c.noteCutCounter;
        } else {
            c.volume = 0;
            c.noteCutActive = false;
        }
    }
}

}  // namespace

void tickEffects(Player& p) {
    int last = std::min<int>(currentModule().lastChannel, kMaxChannels - 1);
    for (int ch = last; ch >= 0; --ch) channelTick(p, p.channels[ch], uint8_t(ch));
    updateMixParameters();
}

}  // namespace playback
