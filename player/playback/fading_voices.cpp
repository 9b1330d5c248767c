#include "player/playback/fading_voices.h"

#include "player/loading/module.h"
#include "player/playback/mixer.h"
#include "player/playback/mixer_kernels.h"
#include "player/playback/mixer_spans.h"
#include "player/playback/player_state.h"

#include <algorithm>

namespace playback {

namespace {

bool sounds(const Channel& c) { return c.active && (c.mixVolume | c.leftVolume | c.rightVolume) != 0; }

SampleLoop loopOfCopy(const Channel& v) {
    SampleLoop l;
    if (v.playingSample == kNone || v.playingSample >= 2 * player::kMaxSamples) return l;
    const player::Sample& s = player::currentModule().samples[v.playingSample >> 1];
    l.sample = v.playingSample;
    l.loopStartAddress = s.loopStartAddress;
    l.loopLength = s.loopLength;
    return l;
}

// The rows of the slot's frame k: each volume scaled by (length - 1 - k) / length, rounded.
struct FadeRows {
    const int16_t* rows;
    uint32_t gain, length;
    const int16_t* at(uint16_t volume) const { return rows + 256 * ((volume * gain + length / 2) / length); }
};

// `frames` frames (at most a block) of the slot's copy, added into `acc` (Sign 1) or taken
// from it (Sign -1); returns the source bytes the copy moved past.
template <int Sign>
uint32_t mixCopyFrames(FadeSlot& s, const int8_t* data, const FadeTarget& t, int32_t* acc, int frames) {
    const Channel& v = s.voice;
    const bool linear = v.interpolate && t.interpolation == InterpolationForm::Linear;
    const bool surround = t.stereo && v.surround;
    const uint64_t step = (uint64_t(v.step & 0xFFFF) << 32) | (v.step & 0xFFFF0000u);
    uint64_t position = v.fraction;
    const auto value = [&](const int16_t* row, uint32_t at, uint32_t fraction) {
        const uint8_t b0 = uint8_t(data[at]);
        return linear ? kernels::between(row[b0], row[uint8_t(data[at + 1])], fraction) : int32_t(row[b0]);
    };
    for (int i = 0; i < frames; ++i) {
        const FadeRows rows{t.rows, uint32_t(s.length - 1 - (s.done + i)), s.length};
        const uint32_t at = uint32_t(position >> 32);
        const uint32_t fraction = uint32_t(position) >> 16;
        position += step;
        if (!t.stereo) {
            acc[i] += Sign * value(rows.at(v.mixVolume), at, fraction);
        } else if (surround) {
            const int32_t u = Sign * value(rows.at(v.mixVolume), at, fraction);
            acc[2 * i] -= u;
            acc[2 * i + 1] += u;
        } else {
            acc[2 * i] += Sign * value(rows.at(v.leftVolume), at, fraction);
            acc[2 * i + 1] += Sign * value(rows.at(v.rightVolume), at, fraction);
        }
    }
    s.voice.fraction = uint32_t(position);
    return uint32_t(position >> 32);
}

// The slot's next frames of the span, block by block with the voice's block end after each.
// Returns false when the fade is over (its length mixed, or the copy's voice ended).
template <int Sign>
bool mixSlot(FadeSlot& s, const FadeTarget& t) {
    Channel& v = s.voice;
    const SampleLoop loop = loopOfCopy(v);
    const int perFrame = t.stereo ? 2 : 1;
    int frame = 0;
    while (frame < t.frames && s.done < s.length && v.active) {
        const int frames = std::min({t.frames - frame, int(kernels::kFrames), int(s.length - s.done)});
        const int8_t* data = blockData(t.memory, v, t.addressing);
        const uint32_t moved =
            data == nullptr ? kernels::skipBlock(v, frames) : mixCopyFrames<Sign>(s, data, t, t.acc + frame * perFrame, frames);
        v.position += moved;
        endOfBlock(v, t.addressing, loop);
        frame += frames;
        s.done = uint16_t(s.done + frames);
    }
    return s.done < s.length && v.active;
}

void clearBlocks(FadeTarget& t) {
    if (t.accCleared) return;
    std::fill_n(t.acc, t.blockValues, 0);
    t.accCleared = true;
}

}  // namespace

void voiceReplaced(Player& p, Channel& c) {
    if (!p.settings.noteFades || player::currentModule().sampleStorage == player::SampleStorage::Ems) return;
    const int channel = int(&c - p.channels);
    if (channel < 0 || channel >= kMaxChannels) return;
    FadingVoices& f = p.mixer.fades;
    const uint32_t bit = 1u << channel;
    const uint32_t rate = p.settings.mixingRate;
    f.fadingIn &= ~bit;
    f.startingIn |= bit;
    if (!sounds(c)) return;
    FadeSlot& s = f.out[size_t(channel)];
    s.voice = c;
    s.voice.queuedSample = kNone;
    s.done = 0;
    s.length = fadeFrames(rate, kFadeOutMicroseconds);
    f.fadingOut |= bit;
}

void mixFades(FadingVoices& f, int channel, const Channel& live, FadeTarget& t) {
    const uint32_t bit = 1u << channel;
    if (f.startingIn & bit) {
        f.startingIn &= ~bit;
        if (sounds(live)) {
            FadeSlot& s = f.in[size_t(channel)];
            s.voice = live;
            s.voice.queuedSample = kNone;
            s.done = 0;
            s.length = fadeFrames(settings().mixingRate, kFadeInMicroseconds);
            f.fadingIn |= bit;
        }
    }
    if (f.fadingIn & bit) {
        // The copy plays what the voice plays: its volumes and step as they are now.
        FadeSlot& s = f.in[size_t(channel)];
        Channel& v = s.voice;
        v.mixVolume = live.mixVolume;
        v.leftVolume = live.leftVolume;
        v.rightVolume = live.rightVolume;
        v.step = live.step;
        v.surround = live.surround;
        v.interpolate = live.interpolate;
        clearBlocks(t);
        if (!mixSlot<-1>(s, t)) f.fadingIn &= ~bit;
    }
    if (f.fadingOut & bit) {
        clearBlocks(t);
        if (!mixSlot<1>(f.out[size_t(channel)], t)) f.fadingOut &= ~bit;
    }
}

}  // namespace playback
