#include "player/playback/pitch.h"

#include <algorithm>

namespace playback {

uint32_t pitchFrequency(FrequencyMode mode, uint16_t pitch, int8_t finetune, uint16_t c4Speed,
                        const uint32_t* linearTable) {
    switch (mode) {
    case FrequencyMode::Linear: {
        int32_t x = kMaximumLinearPitch - (int32_t(pitch) + (int32_t(finetune) >> 1));
        x = std::clamp<int32_t>(x, 0, kMaximumLinearPitch);
        return linearTable == nullptr ? 0 : linearTable[x % 768] >> (x / 768);
    }
    case FrequencyMode::FoldedPeriod:
    case FrequencyMode::Period: {
        // A pitch at or past the largest period would leave no period to divide by; the
        // fine slides can push it there, so it is held at the highest pitch instead.
        uint32_t period = kLargestPeriod - std::min<uint32_t>(pitch, kMaximumPeriodPitch);
        if (mode == FrequencyMode::FoldedPeriod) return 14317456u / period;
        return 1712u * c4Speed / period;
    }
    }
    return 0;
}

uint16_t foldedNotePitch(uint8_t noteIndex, uint16_t c4Speed) {
    if (c4Speed == 0) return 0;
    uint32_t period = uint32_t(player::kPeriodTable[std::min<uint8_t>(noteIndex, 119)]) * 8363u / c4Speed;
    period = std::clamp<uint32_t>(period, kSmallestPeriod, kLargestPeriod);
    return uint16_t(kLargestPeriod - period);
}

void setVoiceStep(Channel& c, uint32_t frequency, uint32_t rate, bool interpolation) {
    if (rate == 0) {  // no output rate set yet: the voice stands still
        c.step = 0;
        c.interpolate = false;
        return;
    }
    uint32_t whole = frequency / rate;
    uint32_t part = uint32_t((uint64_t(frequency % rate) << 16) / rate);
    c.step = (whole & 0xFFFF) | (part << 16);
    if (interpolation) {
        c.interpolate = (whole & 0xFFFF) == 0;
        c.interpolationFactor = uint32_t((uint64_t(frequency) * 4096) / rate);
    }
}

}  // namespace playback

#include "player/playback/player_state.h"
#include "player/playback/sequencer.h"

namespace playback {

namespace {

// The running tuning of the sample behind a doubled sample number, or null.
const SampleTuning* tuningOf(const Player& p, uint16_t doubled) {
    if (sampleOf(doubled) == nullptr) return nullptr;
    return &p.song.tuning[doubled >> 1];
}

}  // namespace

uint16_t noteToPitch(const Player& p, uint8_t doubledNote, const Channel& c) {
    uint8_t n = std::min<uint8_t>(doubledNote >> 1, 119);
    if (p.song.frequencyMode == FrequencyMode::FoldedPeriod) {
        const SampleTuning* t = tuningOf(p, c.currentSample);
        return t == nullptr ? 0 : foldedNotePitch(n, t->c4Speed);
    }
    return player::currentModule().noteValues[n];
}

void setChannelFrequency(const Player& p, uint16_t pitch, Channel& c) {
    // The step is the mixer's: a run of the sequencer alone keeps only the pitch.
    if (p.song.dryRun) return;
    const SampleTuning* t = tuningOf(p, c.currentSample);
    if (t == nullptr) return;
    uint32_t f = pitchFrequency(p.song.frequencyMode, pitch, t->finetune, t->c4Speed,
                                player::currentModule().linearFrequencyTable.data());
    setVoiceStep(c, f, p.settings.mixingRate, p.settings.interpolation);
}

}  // namespace playback
