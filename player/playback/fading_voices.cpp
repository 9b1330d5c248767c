#include "player/playback/fading_voices.h"

#include "player/loading/module.h"
#include "player/playback/mixer.h"
#include "player/playback/mixer_kernels.h"
#include "player/playback/mixer_spans.h"
#include "player/playback/player_state.h"

#include <algorithm>
#include <cstdlib>

namespace playback {

namespace {

bool silent(const FadeVolumes& v) { return v.mix == 0 && v.left == 0 && v.right == 0; }

// A copy of `c` that starts its fade now.
void startSlot(FadeSlot& s, const Channel& c, FadeVolumes volumes, uint16_t length) {
    s.voice = c;
    s.voice.queuedSample = kNone;
    s.volumes = volumes;
    s.done = 0;
    s.length = length;
}

// One side's rows along a fade: the volume scaled by gain / length in 16.16 fixed point, one
// step down a frame, and whether the rows' values are taken off.
struct FadeLine {
    const int16_t* rows;
    uint32_t at, down;
    int32_t sign;

    FadeLine(const int16_t* table, int32_t volume, uint32_t gain, uint32_t length)
        : rows(table), sign(volume < 0 ? -1 : 1) {
        const uint64_t size = uint64_t(std::abs(volume)) << 16;
        at = uint32_t(size * gain / length);
        down = uint32_t(size / length);
    }
    // This frame's row, and the line on to the next.
    const int16_t* next() {
        const int16_t* row = rows + 256 * ((at + 0x8000) >> 16);
        at = at > down ? at - down : 0;
        return row;
    }
};

// `frames` frames (at most a block) of the slot's copy added into `acc`, in one layout and
// form; returns the source bytes the copy moved past.
template <bool Stereo, bool TwoSides, bool Linear>
uint32_t mixCopyFrames(FadeSlot& s, const int8_t* data, const FadeTarget& t, int32_t* acc, int frames) {
    const Channel& v = s.voice;
    const uint64_t step = (uint64_t(v.step & 0xFFFF) << 32) | (v.step & 0xFFFF0000u);
    uint64_t position = v.fraction;
    const uint32_t gain = uint32_t(s.length - 1 - s.done);
    FadeLine first(t.rows, TwoSides ? s.volumes.left : s.volumes.mix, gain, s.length);
    FadeLine second(t.rows, s.volumes.right, gain, s.length);
    const auto value = [&](FadeLine& line, uint32_t at, uint32_t fraction) {
        const int16_t* row = line.next();
        const uint8_t b0 = uint8_t(data[at]);
        int32_t u;
        if constexpr (Linear) u = kernels::between(row[b0], row[uint8_t(data[at + 1])], fraction);
        else u = row[b0];
        return line.sign * u;
    };
    for (int i = 0; i < frames; ++i) {
        const uint32_t at = uint32_t(position >> 32);
        const uint32_t fraction = uint32_t(position) >> 16;
        position += step;
        if constexpr (!Stereo) {
            acc[i] += value(first, at, fraction);
        } else if constexpr (!TwoSides) {
            const int32_t u = value(first, at, fraction);
            acc[2 * i] -= u;
            acc[2 * i + 1] += u;
        } else {
            acc[2 * i] += value(first, at, fraction);
            acc[2 * i + 1] += value(second, at, fraction);
        }
    }
    s.voice.fraction = uint32_t(position);
    return uint32_t(position >> 32);
}

using CopyKernel = uint32_t (*)(FadeSlot&, const int8_t*, const FadeTarget&, int32_t*, int);

CopyKernel copyKernel(const FadeTarget& t, const Channel& v) {
    const bool linear = v.interpolate && t.interpolation == InterpolationForm::Linear;
    if (!t.stereo) return linear ? &mixCopyFrames<false, false, true> : &mixCopyFrames<false, false, false>;
    if (v.surround) return linear ? &mixCopyFrames<true, false, true> : &mixCopyFrames<true, false, false>;
    return linear ? &mixCopyFrames<true, true, true> : &mixCopyFrames<true, true, false>;
}

// The slot's next frames of the span, block by block with the voice's block end after each.
// Returns false when the fade is over (its length mixed, or the copy's voice ended).
bool mixSlot(FadeSlot& s, const FadeTarget& t) {
    Channel& v = s.voice;
    const SampleLoop loop = loopOf(player::currentModule(), v);
    const CopyKernel kernel = copyKernel(t, v);
    const int perFrame = t.stereo ? 2 : 1;
    int frame = 0;
    while (frame < t.frames && s.done < s.length && v.active) {
        const int frames = std::min({t.frames - frame, int(kernels::kFrames), int(s.length - s.done)});
        const int8_t* data = blockData(t.memory, v, t.addressing);
        const uint32_t moved =
            data == nullptr ? kernels::skipBlock(v, frames) : kernel(s, data, t, t.acc + frame * perFrame, frames);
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

// A ramp from the volumes the channel was last mixed at to the voice's, when they differ:
// down over the fade-out's time, up over the fade-in's.
void startRamp(FadingVoices& f, int channel, const Channel& live) {
    const uint32_t bit = 1u << channel;
    const FadeVolumes now = volumesOf(live);
    FadeVolumes& before = f.mixed[size_t(channel)];
    if (now == before) return;
    const FadeVolumes difference{before.mix - now.mix, before.left - now.left, before.right - now.right};
    before = now;
    if (silent(now)) f.sounding &= ~bit;
    else f.sounding |= bit;
    if (!live.active) {
        f.ramping &= ~bit;
        return;
    }
    // A change of less than a whole volume step on every side is not heard as a click: the
    // envelopes' and slides' finest steps go without a ramp, which would cost a copy's frames
    // every tick.
    const int32_t step = settings().volumeResolution == VolumeResolution::Fine ? kFineSteps : 1;
    if (std::abs(difference.mix) < step && std::abs(difference.left) < step && std::abs(difference.right) < step) return;
    const bool down = difference.mix + difference.left + difference.right > 0;
    const uint32_t rate = settings().mixingRate;
    startSlot(f.ramp[size_t(channel)], live, difference, fadeFrames(rate, down ? kFadeOutMicroseconds : kFadeInMicroseconds));
    f.ramping |= bit;
}

}  // namespace

void voiceReplaced(Player& p, Channel& c) {
    // A run of the sequencer alone mixes nothing (and cuts the voices when it hands over).
    if (!p.settings.noteFades || p.song.dryRun || player::currentModule().sampleStorage == player::SampleStorage::Ems)
        return;
    const int channel = int(&c - p.channels);
    if (channel < 0 || channel >= kMaxChannels) return;
    FadingVoices& f = p.mixer.fades;
    const uint32_t bit = 1u << channel;
    // What the channel sounded, its ramp included, fades out; its next voice ramps up from 0.
    const FadeVolumes sounded = volumesOf(c);
    f.mixed[size_t(channel)] = {};
    f.sounding &= ~bit;
    f.ramping &= ~bit;
    if (silent(sounded)) return;
    startSlot(f.out[size_t(channel)], c, sounded, fadeFrames(p.settings.mixingRate, kFadeOutMicroseconds));
    f.fadingOut |= bit;
}

void mixChannelFades(FadingVoices& f, int channel, const Channel& live, FadeTarget& t) {
    const uint32_t bit = 1u << channel;
    startRamp(f, channel, live);
    if (f.ramping & bit) {
        clearBlocks(t);
        // The copy steps as the voice does.
        f.ramp[size_t(channel)].voice.step = live.step;
        if (!mixSlot(f.ramp[size_t(channel)], t)) f.ramping &= ~bit;
    }
    if (f.fadingOut & bit) {
        clearBlocks(t);
        if (!mixSlot(f.out[size_t(channel)], t)) f.fadingOut &= ~bit;
    }
}

}  // namespace playback
