#include "player/playback/envelopes.h"

#include <algorithm>

namespace playback {

int32_t envelopeValue(const EnvelopeView& e, uint16_t t) {
    int count = e.count();
    if (count == 0) return 64 * 256;
    int i = 0;
    while (i < count && t > e.x(i)) ++i;
    if (i == count) i = count - 1;
    // Before the first point, or between two points at the same tick, there is no slope
    // to follow: the point's own value holds.
    if (t == e.x(i) || i == 0 || e.x(i) == e.x(i - 1)) return e.y(i) * 256;
    int32_t dx = int32_t(e.x(i)) - int32_t(e.x(i - 1));
    int32_t dy = (e.y(i) - e.y(i - 1)) * 256;
    return e.y(i - 1) * 256 + (int32_t(t) - int32_t(e.x(i - 1))) * dy / dx;
}

namespace {

bool atSustain(const EnvelopeView& e, bool keyReleased, uint16_t position) {
    if (keyReleased || (e.type & kEnvelopeSustain) == 0) return false;
    return position == e.x(std::min<int>(e.sustainPoint, e.count() - 1));
}

}  // namespace

void advanceEnvelope(const EnvelopeView& e, bool keyReleased, uint16_t& position, bool& held) {
    int last = e.count() - 1;
    if (last < 0) return;
    if (atSustain(e, keyReleased, position)) held = true;
    if (held) return;
    if (position < e.x(last)) ++position;
    if ((e.type & kEnvelopeLoop) != 0 && position >= e.x(std::min<int>(e.loopEndPoint, last)))
        position = e.x(std::min<int>(e.loopStartPoint, last));
    if (atSustain(e, keyReleased, position)) held = true;
}

}  // namespace playback

#include "platform/machine/machine.h"
#include "player/loading/module.h"
#include "player/playback/auto_vibrato.h"
#include "player/playback/player_state.h"

namespace playback {

namespace {

// The instrument's envelope with a host view of its points.
EnvelopeView viewOf(const player::Envelope& env) {
    EnvelopeView v;
    v.type = env.type;
    v.pointCount = env.pointCount;
    v.sustainPoint = env.sustainPoint;
    v.loopStartPoint = env.loopStartPoint;
    v.loopEndPoint = env.loopEndPoint;
    if ((env.type & kEnvelopeOn) && !env.points.isNull())
        v.points = reinterpret_cast<const uint16_t*>(
            platform::pc().memory.flat(env.points.linear(), player::kEnvelopeBytes));
    return v;
}

// A channel's loudness on its way to the mixer's volumes: in whole volume steps, cut to a
// whole step by each factor as it is applied (whole volume steps), or in 2^-30 steps (fine
// volume steps).
struct Loudness {
    static constexpr int kFineBits = 30;
    int64_t value;
    int bits;  // the fraction bits of `value`: 0 or kFineBits

    Loudness(int32_t volume, VolumeResolution resolution)
        : value(volume), bits(resolution == VolumeResolution::Fine ? kFineBits : 0) {
        value <<= bits;
    }
    void scale(int64_t factor, int shift) { value = (value * factor) >> shift; }
    void limit(int32_t most) { value = std::clamp<int64_t>(value, 0, int64_t(most) << bits); }
};

void envelopeVolume(Channel& c, const player::Instrument& ins, Loudness& v) {
    EnvelopeView env = viewOf(ins.volumeEnvelope);
    if (!env.on()) return;
    if (ins.fadeout != 0 && c.keyReleased) {
        v.scale(int64_t(c.fadeVolume) + 1, 16);
        c.fadeVolume = c.fadeVolume > ins.fadeout ? uint16_t(c.fadeVolume - ins.fadeout) : 0;
    }
    int32_t e = envelopeValue(env, c.volumeEnvelopePosition);
    v.scale(std::max(e, 0), 14);
    v.limit(64);
    advanceEnvelope(env, c.keyReleased, c.volumeEnvelopePosition, c.volumeEnvelopeHeld);
}

int32_t envelopePan(Channel& c, const player::Instrument& ins, int32_t p) {
    EnvelopeView env = viewOf(ins.panningEnvelope);
    if (!env.on()) return p;
    int32_t y = (envelopeValue(env, c.panningEnvelopePosition) >> 8) - 32;
    int32_t q = (p + 64) * 2;
    p = std::clamp((q + ((y * (128 - std::abs(q - 128))) >> 5) - 128) >> 1, -64, 64);
    advanceEnvelope(env, c.keyReleased, c.panningEnvelopePosition, c.panningEnvelopeHeld);
    return p;
}

// The mixer's volumes for a loudness (0..64 steps) and a pan: rows of the volume table in
// whole steps, the pan's share cut to 64ths; or rows of the fine table, 64ths of a step
// rounded to the nearest, the pan's share exact.
void setMixerVolumes(Channel& c, const Loudness& v, int32_t pan) {
    const int32_t centre = std::clamp(pan + 64, 0, 128);
    if (v.bits == 0) {
        const int32_t whole = int32_t(v.value);
        c.mixVolume = uint16_t(whole);
        c.leftVolume = uint16_t((whole * ((128 - centre) >> 1)) >> 6);
        c.rightVolume = uint16_t((whole * (centre >> 1)) >> 6);
        return;
    }
    constexpr int kToRows = Loudness::kFineBits - 6;  // 2^-30 steps to 64ths
    const auto rounded = [](int64_t x, int shift) { return uint16_t((x + (int64_t(1) << (shift - 1))) >> shift); };
    c.mixVolume = rounded(v.value, kToRows);
    c.leftVolume = rounded(v.value * (128 - centre), kToRows + 7);
    c.rightVolume = rounded(v.value * centre, kToRows + 7);
}

}  // namespace

void updateMixParameters() {
    Player& p = playerState();
    // The mixer's volumes, and the envelopes that feed them, are left by a run of the sequencer
    // alone.
    if (p.song.dryRun) return;
    const player::Module& m = player::currentModule();
    const bool envelopes = m.rules.instrumentsWithEnvelopes;
    const bool latched = m.rules.globalVolumeLatchedAtNote;
    const uint8_t master = p.settings.masterVolume.load(std::memory_order_relaxed);
    const uint32_t muted = p.settings.mutedChannels.load(std::memory_order_relaxed);
    const VolumeResolution resolution = p.settings.volumeResolution;
    int last = std::min<int>(m.lastChannel, kMaxChannels - 1);
    for (int ch = last; ch >= 0; --ch) {
        Channel& c = p.channels[ch];
        Loudness v(c.active ? c.volume : 0, resolution);
        int32_t pan = c.pan;
        if (c.active && envelopes && c.lastInstrument != kNone) {
            const player::Instrument& ins = m.instruments[c.lastInstrument >> 1];
            envelopeVolume(c, ins, v);
            pan = envelopePan(c, ins, pan);
            autoVibratoTick(p, c, ins.vibrato);
        }
        if (master != 64) v.scale(master, 6);
        v.scale(latched ? c.globalVolumeLatch : p.song.globalVolume, 6);
        if (c.surround) v.scale(1, 1);
        if (muted >> ch & 1) v = Loudness(0, resolution);
        // Pans beyond the sides (surround's 164, a wide channel panning) and volumes above 64
        // would index past the volume table.
        v.limit(64);
        setMixerVolumes(c, v, pan);
        if (!p.settings.interpolation) c.interpolate = false;
    }
}

}  // namespace playback
