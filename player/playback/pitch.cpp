#include "player/playback/pitch.h"

#include "player/playback/period_tables.h"

#include <algorithm>

namespace playback {

uint64_t pitchFrequency(FrequencyMode mode, uint16_t pitch, int8_t finetune, uint16_t c4Speed) {
    switch (mode) {
    case FrequencyMode::Linear: {
        // Notes with a finetune reach a little past the pitch range on either side.
        int32_t x = kMaximumLinearPitch - int32_t(pitch) - 4 * periods::finetuneSixteenths(finetune);
        x = std::clamp<int32_t>(x, -768, kMaximumLinearPitch + 64);
        return periods::linearPeriodFrequency(x);
    }
    case FrequencyMode::FoldedPeriod:
    case FrequencyMode::Period: {
        // A pitch at or past the largest period would leave no period to divide by; the
        // fine slides can push it there, so it is held at the highest pitch instead.
        uint32_t period = kLargestPeriod - std::min<uint32_t>(pitch, kMaximumPeriodPitch);
        if (mode == FrequencyMode::FoldedPeriod) return hertz(14317456u) / period;
        return hertz(1712u * c4Speed) / period;
    }
    }
    return 0;
}

uint16_t foldedNotePitch(uint8_t noteIndex, uint16_t c4Speed) {
    if (c4Speed == 0) return 0;
    // Scream Tracker 3's order: octave 0's period scaled by the C2 speed, then shifted down by
    // the octave (truncated each), and no period below its lowest, 64.
    const int n = std::min<uint8_t>(noteIndex, 119);
    uint32_t period = (uint32_t(player::kPeriodTable[size_t(n % 12)]) * 8363u / c4Speed) >> (n / 12);
    period = std::clamp<uint32_t>(period, kScreamTrackerLowestPeriod, kLargestPeriod);
    return uint16_t(kLargestPeriod - period);
}

uint32_t wholeHertzNoteFrequency(uint8_t noteIndex, uint16_t c4Speed) {
    // 2^(k / 12) for the semitones of an octave, in 31 fraction bits, rounded.
    static constexpr uint32_t kSemitones[12] = {2147483648u, 2275179671u, 2410468894u, 2553802834u,
                                                2705659852u, 2866546760u, 3037000500u, 3217589947u,
                                                3408917802u, 3611622603u, 3826380858u, 4053909305u};
    const int n = std::min<int>(noteIndex, 119), octave = n / 12;
    return uint32_t((uint64_t(c4Speed) * kSemitones[n % 12]) >> (31 + 4 - octave));
}

uint32_t wholeHertzNoteTuning(uint8_t noteIndex, uint16_t c4Speed) {
    const uint16_t pitch = foldedNotePitch(noteIndex, c4Speed);
    if (c4Speed == 0) return kNoteTuningOne;
    const uint64_t period = kLargestPeriod - pitch;
    return uint32_t(((uint64_t(wholeHertzNoteFrequency(noteIndex, c4Speed)) * period) << kNoteTuningBits) / 14317456u);
}

uint16_t periodNotePitch(NotePeriods source, uint8_t noteIndex, int8_t finetune) {
    const int n = std::min<int>(noteIndex, player::kNoteCount - 1);
    switch (source) {
    case NotePeriods::ProTracker:
        return uint16_t(kLargestPeriod - periods::modNotePeriod(n, std::clamp<int>(finetune, -8, 7)));
    case NotePeriods::FastTrackerAmiga: return uint16_t(kLargestPeriod - periods::xmAmigaNotePeriod(n, finetune));
    case NotePeriods::Table: break;
    }
    return uint16_t(kLargestPeriod - player::kPeriodTable[size_t(n)]);
}

void setVoiceStep(Channel& c, uint64_t frequency, uint32_t rate, bool interpolation, InterpolationForm form) {
    if (rate == 0) {  // no output rate set yet: the voice stands still
        c.step = 0;
        c.stepResidue = 0;
        c.interpolate = false;
        return;
    }
    const uint64_t step = ((frequency << 16) + rate / 2) / rate;  // 16.32, rounded
    const uint32_t whole = uint32_t(std::min<uint64_t>(step >> 32, 0xFFFF));
    c.step = whole | (uint32_t(step >> 16) << 16);
    c.stepResidue = whole == 0xFFFF ? 0 : uint16_t(step);
    if (interpolation) {
        c.interpolate = whole == 0 || form == InterpolationForm::Linear;
        c.interpolationFactor = uint32_t((frequency >> (kFrequencyFractionBits - 12)) / rate);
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
    switch (p.song.frequencyMode) {
    case FrequencyMode::FoldedPeriod: {
        const SampleTuning* t = tuningOf(p, c.currentSample);
        return t == nullptr ? 0 : foldedNotePitch(n, t->c4Speed);
    }
    case FrequencyMode::Period:
        if (p.song.notePeriods != NotePeriods::Table) {
            const SampleTuning* t = tuningOf(p, c.currentSample);
            return periodNotePitch(p.song.notePeriods, n, t == nullptr ? 0 : t->finetune);
        }
        break;
    case FrequencyMode::Linear: break;
    }
    return player::currentModule().noteValues[n];
}

uint32_t noteTuningOf(const Player& p, uint8_t doubledNote, const Channel& c) {
    if (p.song.frequencyMode != FrequencyMode::FoldedPeriod || !trackerRules().notesAtWholeHertz) return kNoteTuningOne;
    const SampleTuning* t = tuningOf(p, c.currentSample);
    return t == nullptr ? kNoteTuningOne : wholeHertzNoteTuning(std::min<uint8_t>(doubledNote >> 1, 119), t->c4Speed);
}

void setChannelFrequency(const Player& p, uint16_t pitch, Channel& c) {
    // The step is the mixer's: a run of the sequencer alone keeps only the pitch.
    if (p.song.dryRun) return;
    const SampleTuning* t = tuningOf(p, c.currentSample);
    if (t == nullptr) return;
    c.soundingPitch = pitch;
    const uint16_t sounding = uint16_t(std::clamp<int32_t>(int32_t(pitch) + c.autoVibratoOffset, 0, 0xFFFF));
    uint64_t frequency = pitchFrequency(p.song.frequencyMode, sounding, t->finetune, t->c4Speed);
    if (c.noteTuning != kNoteTuningOne) frequency = (frequency * c.noteTuning) >> kNoteTuningBits;
    setVoiceStep(c, frequency, p.settings.mixingRate, p.settings.interpolation, p.settings.interpolationForm);
}

void carryStepResidues(Player& p, uint32_t frames) {
    // The ramps follow the source byte by byte: a carry past a byte waits for them there.
    const bool ramps = p.settings.interpolationForm == InterpolationForm::Ramps;
    const int last = std::min<int>(player::currentModule().lastChannel, kMaxChannels - 1);
    for (int i = 0; i <= last; ++i) {
        Channel& c = p.channels[i];
        if (!c.active || c.stepResidue == 0) continue;
        const uint32_t carry = uint32_t(std::min<uint64_t>(c.residueCarry + uint64_t(c.stepResidue) * frames, 0x7FFFFFFF));
        const uint32_t units = carry >> 16;
        if (ramps && c.interpolate && (c.fraction >> 16) + units > 0xFFFF) {
            c.residueCarry = carry;
            continue;
        }
        c.residueCarry = carry & 0xFFFF;
        const uint64_t sum = uint64_t(c.fraction) + (uint64_t(units) << 16);
        c.fraction = uint32_t(sum);
        c.position += uint32_t(sum >> 32);
    }
}

}  // namespace playback
