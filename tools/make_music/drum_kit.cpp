// The drum kit: one instrument whose sample map gives every drum its own note. Each sample is
// tuned so that its own note plays it at the rate it was made at; the toms span an octave of
// notes and are pitched by them.
#include "instruments.h"

#include "music.h"

#include <cmath>

namespace make_music {

namespace {

// metal() renders at this rate, which leaves room for sound up to 16 kHz, against about 11 kHz at
// kRate. The drum() calls for its samples must pass the same rate, or their pitch and length
// shift.
constexpr double kHatRate = 32000;

Signal kick() {
    Signal s(9922);
    Noise noise(1);
    OnePole click(3000, kRate);
    double phase = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        double t = double(i) / kRate;
        double hz = 47 + 120 * std::exp(-t / 0.035) + 280 * std::exp(-t / 0.004);
        // The pitch falls from 447 Hz towards 47 Hz, so the phase is summed step by step; sin(2 *
        // kPi * hz * t) with a moving hz would give the wrong pitch.
        phase += 2 * kPi * hz / kRate;
        double body = std::sin(phase) * std::exp(-t / 0.22) * std::min(1.0, t / 0.0015);
        double tick = click.highpass(noise.next()) * std::exp(-t / 0.002) * 0.35;
        s[i] = std::tanh(1.6 * (body + tick));
    }
    normalize(s, 0.99);
    // At the end, 0.45 seconds in, the body has decayed to only about 13% of its level, so a cut
    // without a fade would click.
    fadeOut(s, 400);
    return s;
}

Signal snare() {
    Signal s(7056);
    Noise noise(2);
    StateVariableFilter band(StateVariableFilter::Output::Bandpass, kRate);
    band.set(3200, 0.3);
    OnePole low(900, kRate);
    for (size_t i = 0; i < s.size(); ++i) {
        double t = double(i) / kRate;
        // The tone dies about twice as fast as the noise below, so the snare starts with a pitched
        // knock and ends as rattle.
        double tone = (std::sin(2 * kPi * 185 * t) + 0.5 * std::sin(2 * kPi * 330 * t)) * std::exp(-t / 0.05);
        double n = low.highpass(band.process(noise.next()) * 1.5 + 0.3 * noise.next());
        s[i] = 0.55 * tone + 0.9 * n * std::exp(-t / 0.11);
    }
    normalize(s, 0.98);
    fadeOut(s, 600);
    return s;
}

Signal clap() {
    Signal s(6615);
    Noise noise(3);
    StateVariableFilter band(StateVariableFilter::Output::Bandpass, kRate);
    band.set(1200, 0.5);
    constexpr double kBursts[] = {0, 0.011, 0.021, 0.030};
    for (size_t i = 0; i < s.size(); ++i) {
        double t = double(i) / kRate, level = 0;
        for (double at : kBursts) {
            // Taking the maximum rather than the sum keeps overlapping bursts from piling up. At
            // 12 ms the first burst is down to 0.05 and the second stands at 0.78, so the level is
            // 0.78.
            if (t >= at) level = std::max(level, std::exp(-(t - at) / 0.004));
        }
        // The tail starts with the last burst but lower, at 0.7, and takes over about 1.5 ms
        // later, when the faster burst has fallen below it.
        if (t >= kBursts[3]) level = std::max(level, 0.7 * std::exp(-(t - kBursts[3]) / 0.08));
        s[i] = band.process(noise.next()) * level;
    }
    normalize(s, 0.98);
    fadeOut(s, 500);
    return s;
}

// Six detuned square waves through a high band, the metal of hats and cymbals, with noise.
Signal metal(size_t length, double decayTime, double highpassHz, uint32_t seed) {
    constexpr double kTones[] = {263, 400, 421, 474, 587, 845};
    Signal s(length);
    Noise noise(seed);
    StateVariableFilter high(StateVariableFilter::Output::Highpass, kHatRate);
    high.set(highpassHz, 0.2);
    for (size_t i = 0; i < length; ++i) {
        double t = double(i) / kHatRate, m = 0;
        // The sign of a sine makes a square wave. The six add up to at most 6 either way, hence
        // the division by 6 below.
        for (double hz : kTones) m += std::sin(2 * kPi * hz * 1.7 * t) > 0 ? 1 : -1;
        double level = std::exp(-t / decayTime) * std::min(1.0, t / 0.0005);
        s[i] = high.process(m / 6 + 0.8 * noise.next()) * level;
    }
    normalize(s, 0.98);
    fadeOut(s, length / 8);
    return s;
}

Signal tom() {
    Signal s(15435);
    Noise noise(4);
    double phase = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        double t = double(i) / kRate;
        // The pitch drops from about 157 Hz to 98 Hz. Those are the values at kTomNative; note 47,
        // four semitones up, settles near 123 Hz instead.
        phase += 2 * kPi * 98 * (1 + 0.6 * std::exp(-t / 0.04)) / kRate;
        double hit = noise.next() * std::exp(-t / 0.003) * 0.3;
        s[i] = (std::sin(phase) + hit) * std::exp(-t / 0.28) * std::min(1.0, t / 0.001);
    }
    normalize(s, 0.98);
    fadeOut(s, 1500);
    return s;
}

xm_writer::Sample drum(const char* name, const Signal& s, bool sixteenBit, int note, double rate, uint8_t volume,
                       uint8_t panning) {
    xm_writer::Sample sample = makeSample(s, sixteenBit);
    // For the kick, note 48 at 22050 gives 16.78 semitones, stored as relative note 17 and
    // finetune -28.
    applyTuning(sample, tuneAtNote(note, rate));
    sample.name = name;
    sample.volume = volume;
    sample.panning = panning;
    return sample;
}

}  // namespace

xm_writer::Instrument makeDrumKit() {
    xm_writer::Instrument kitInstrument;
    kitInstrument.name = "drum kit";
    auto& samples = kitInstrument.samples;
    // The order of these calls fixes the sample indices that the map below uses.
    samples.push_back(drum("kick", kick(), true, kit::kKick, kRate, 64, 128));
    samples.push_back(drum("snare", snare(), true, kit::kSnare, kRate, 60, 140));
    samples.push_back(drum("clap", clap(), false, kit::kClap, kRate, 56, 112));
    samples.push_back(drum("closed hat", metal(3840, 0.03, 7000, 5), false, kit::kClosedHat, kHatRate, 48, 172));
    samples.push_back(drum("open hat", metal(22400, 0.22, 6500, 6), false, kit::kOpenHat, kHatRate, 44, 164));
    samples.push_back(drum("crash", metal(60800, 0.75, 4200, 7), false, kit::kCrash, kHatRate, 48, 92));
    samples.push_back(drum("tom", tom(), true, kit::kTomNative, kRate, 60, 128));
    auto& map = kitInstrument.sampleMap;
    // Notes without an entry of their own play sample 0, the kick, which is why kKick needs no
    // line here.
    map.fill(0);
    map[kit::kSnare] = 1;
    map[kit::kClap] = 2;
    map[kit::kClosedHat] = 3;
    map[kit::kOpenHat] = 4;
    map[kit::kCrash] = 5;
    for (int n = kit::kLowestTom; n <= kit::kHighestTom; ++n) map[size_t(n)] = 6;
    return kitInstrument;
}

}  // namespace make_music
