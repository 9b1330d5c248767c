// The song's melodic instruments. Sustained sounds are built from partials that repeat
// exactly after one loop, so their loops have no seam; attacks that change over time (the
// bass's filter sweep) come before the loop and settle before it starts.
#include "instruments.h"

#include "music.h"

#include <algorithm>
#include <cmath>

namespace make_music {

Tuning tuneMelodic(double hz, double rate) {
    // Linear frequencies: note n plays at 8363 * 2^((n + relative - 48) / 12 + finetune / 1536)
    // samples per second; the content then sounds at hz times that over rate.
    double semitones = 12 * std::log2(440.0 * rate / (8363.0 * hz)) - 9;
    int relative = int(std::lround(semitones));
    int finetune = int(std::lround((semitones - relative) * 128));
    return {int8_t(relative), int8_t(std::clamp(finetune, -128, 127))};
}

Tuning tuneAtNote(int note, double rate) {
    double semitones = 12 * std::log2(rate / 8363.0) + 48 - note;
    int relative = int(std::lround(semitones));
    int finetune = int(std::lround((semitones - relative) * 128));
    return {int8_t(relative), int8_t(std::clamp(finetune, -128, 127))};
}

void applyTuning(xm_writer::Sample& s, Tuning t) {
    s.relativeNote = t.relativeNote;
    s.finetune = t.finetune;
}

xm_writer::Envelope envelope(std::vector<std::pair<uint16_t, uint16_t>> points, int sustain, int loopStart,
                             int loopEnd) {
    xm_writer::Envelope e;
    e.points = std::move(points);
    e.type = 1;
    if (sustain >= 0) e.type |= 2, e.sustainPoint = uint8_t(sustain);
    if (loopStart >= 0) e.type |= 4, e.loopStartPoint = uint8_t(loopStart), e.loopEndPoint = uint8_t(loopEnd);
    return e;
}

xm_writer::Sample makeSample(const Signal& s, bool sixteenBit, uint8_t loopType, size_t loopStart) {
    xm_writer::Sample out;
    out.sixteenBit = sixteenBit;
    out.points = sixteenBit ? toPoints16(s) : toPoints8(s);
    if (loopType) {
        uint32_t bytes = sixteenBit ? 2 : 1;
        out.loopType = loopType;
        out.loopStart = uint32_t(loopStart) * bytes;
        out.loopLength = uint32_t(s.size() - loopStart) * bytes;
    }
    return out;
}

namespace {

// Spectral lowpass weight for a partial of `cycles` per `period` at the rate.
double lowpassWeight(uint32_t cycles, uint32_t period, double cutoffHz, int order = 4) {
    double f = cycles * kRate / period;
    return 1 / std::sqrt(1 + std::pow(f / cutoffHz, order));
}

std::vector<Partial> shaped(std::vector<Partial> partials, uint32_t period, double cutoffHz, uint32_t phaseSeed) {
    Noise phases{phaseSeed};
    for (Partial& p : partials) {
        p.amplitude *= lowpassWeight(p.cycles, period, cutoffHz);
        p.phase = (phases.next() + 1) * kPi;
    }
    return partials;
}

void append(std::vector<Partial>& to, const std::vector<Partial>& from) { to.insert(to.end(), from.begin(), from.end()); }

xm_writer::Instrument instrument(const char* name, xm_writer::Sample sample) {
    xm_writer::Instrument ins;
    ins.name = name;
    sample.name = name;
    ins.samples.push_back(std::move(sample));
    return ins;
}

// A plucky synth bass: saw and square through a resonant lowpass whose sweep settles before
// the loop of 20 cycles.
xm_writer::Instrument bass() {
    constexpr uint32_t kPeriod = 4000, kCycles = 20;
    constexpr size_t kAttack = 8820;
    std::vector<Partial> partials = sawPartials(kCycles, kPeriod / 2);
    append(partials, squarePartials(kCycles, kPeriod / 2, 0.45));
    Signal s = additive(kAttack + kPeriod, kPeriod, partials);
    StateVariableFilter filter(StateVariableFilter::Output::Lowpass, kRate);
    for (size_t i = 0; i < s.size(); ++i) {
        double t = double(i) / kRate, sweep = std::max(0.0, std::exp(-t / 0.07) - std::exp(-0.3 / 0.07));
        filter.set(260 + 2800 * sweep, 0.55);
        s[i] = std::tanh(1.4 * filter.process(s[i]));
    }
    normalize(s, 0.98);
    xm_writer::Sample sample = makeSample(s, true, 1, kAttack);
    applyTuning(sample, tuneMelodic(kRate * kCycles / kPeriod, kRate));
    xm_writer::Instrument ins = instrument("bass", sample);
    ins.volumeEnvelope = envelope({{0, 64}, {6, 52}, {24, 44}}, 2);
    ins.fadeout = 3000;
    return ins;
}

// A wide string pad: six detuned band-limited saws (one an octave down) whose cycle counts
// all divide the loop, so the chorus beats repeat exactly with it.
xm_writer::Instrument pad() {
    constexpr uint32_t kPeriod = 24000;
    struct Voice {
        uint32_t cycles;
        double level;
    };
    constexpr Voice kVoices[] = {{237, 0.7}, {239, 1}, {240, 1}, {241, 1}, {243, 0.7}, {120, 0.55}};
    std::vector<Partial> partials;
    for (const Voice& v : kVoices) append(partials, sawPartials(v.cycles, kPeriod / 2, v.level));
    Signal s = additive(kPeriod, kPeriod, shaped(partials, kPeriod, 2300, 77));
    normalize(s, 0.95);
    xm_writer::Sample sample = makeSample(s, true, 2);
    applyTuning(sample, tuneMelodic(kRate * 240 / kPeriod, kRate));
    xm_writer::Instrument ins = instrument("pad", sample);
    ins.volumeEnvelope = envelope({{0, 0}, {20, 46}, {50, 64}, {80, 56}}, 3);
    ins.panningEnvelope = envelope({{0, 32}, {60, 42}, {120, 22}, {180, 32}}, -1, 0, 3);
    ins.fadeout = 600;
    return ins;
}

// The lead: saw and square a cycle apart, a slow chorus; the echo's copy is darker.
xm_writer::Instrument lead(bool echo) {
    constexpr uint32_t kPeriod = 16000;
    std::vector<Partial> partials = sawPartials(380, kPeriod / 2);
    append(partials, squarePartials(381, kPeriod / 2, 0.55));
    append(partials, sawPartials(379, kPeriod / 2, 0.35));
    Signal s = additive(kPeriod, kPeriod, shaped(partials, kPeriod, echo ? 1700 : 4200, echo ? 12 : 11));
    normalize(s, 0.95);
    xm_writer::Sample sample = makeSample(s, true, 1);
    applyTuning(sample, tuneMelodic(kRate * 380 / kPeriod, kRate));
    sample.panning = echo ? 200 : 104;
    xm_writer::Instrument ins = instrument(echo ? "lead echo" : "lead", sample);
    ins.volumeEnvelope = envelope({{0, 24}, {2, 64}, {10, 52}}, 2);
    ins.fadeout = echo ? 900 : 1400;
    return ins;
}

// A plucked string, left to ring out: no envelope, so a key off stops it at once.
xm_writer::Instrument pluck() {
    constexpr size_t kDelay = 100;
    Signal s = pluckedString(30870, kDelay, 0.75, 0.996, 5);
    OnePole dc(30, kRate);
    for (double& x : s) x = dc.highpass(x);
    normalize(s, 0.95);
    fadeOut(s, 2500);
    xm_writer::Sample sample = makeSample(s, true);
    applyTuning(sample, tuneMelodic(kRate / (kDelay - 0.5), kRate));
    sample.panning = 176;
    return instrument("pluck", sample);
}

// An 8-bit pulse of two cycles; its volume envelope loops a two-row gate.
xm_writer::Instrument chip() {
    constexpr double kChipRate = 16000;
    Signal s(64);
    for (size_t i = 0; i < s.size(); ++i) s[i] = (i % 32) < 8 ? 0.8 : -0.8;
    xm_writer::Sample sample = makeSample(s, false, 2);
    applyTuning(sample, tuneMelodic(kChipRate / 32, kChipRate));
    sample.panning = 72;
    sample.volume = 48;
    xm_writer::Instrument ins = instrument("chip", sample);
    ins.volumeEnvelope = envelope({{0, 64}, {10, 20}, {12, 64}}, -1, 0, 2);
    ins.fadeout = 4000;
    return ins;
}

// A two-operator FM bell; the modulator at 1.4 times the carrier makes it inharmonic.
xm_writer::Instrument bell() {
    constexpr double kHz = 880;
    Signal s(29767);
    for (size_t i = 0; i < s.size(); ++i) {
        double t = double(i) / kRate, index = 2.4 * std::exp(-t / 0.45) + 0.25;
        double body = std::sin(2 * kPi * kHz * t + index * std::sin(2 * kPi * kHz * 1.4 * t));
        double shimmer = 0.3 * std::sin(2 * kPi * kHz * 2.005 * t) * std::exp(-t / 0.25);
        s[i] = (body + shimmer) * std::exp(-t / 0.8) * std::min(1.0, t / 0.002);
    }
    normalize(s, 0.95);
    fadeOut(s, 1500);
    xm_writer::Sample sample = makeSample(s, true);
    applyTuning(sample, tuneMelodic(kHz, kRate));
    sample.panning = 168;
    xm_writer::Instrument ins = instrument("bell", sample);
    ins.volumeEnvelope = envelope({{0, 64}, {4, 64}}, 1);
    ins.fadeout = 900;
    return ins;
}

// Band-passed noise for risers and sweeps; the loop's start is crossfaded with what follows
// its end so it has no seam. The panning envelope loops round the stereo field.
xm_writer::Instrument noiseSweep() {
    constexpr size_t kLoop = 13230, kFade = 2000;
    Noise noise(99);
    StateVariableFilter band(StateVariableFilter::Output::Bandpass, kRate);
    band.set(1400, 0.6);
    Signal x(kLoop + kFade);
    for (double& v : x) v = band.process(noise.next());
    Signal s(x.begin(), x.begin() + kLoop);
    for (size_t i = 0; i < kFade; ++i) {
        double a = double(i) / kFade;
        s[i] = x[i] * a + x[kLoop + i] * (1 - a);
    }
    normalize(s, 0.95);
    xm_writer::Sample sample = makeSample(s, false, 1);
    applyTuning(sample, tuneMelodic(1400, kRate));
    xm_writer::Instrument ins = instrument("noise sweep", sample);
    ins.volumeEnvelope = envelope({{0, 0}, {6, 64}}, 1);
    ins.panningEnvelope = envelope({{0, 32}, {12, 52}, {24, 12}, {36, 32}}, -1, 0, 3);
    ins.fadeout = 700;
    return ins;
}

// One 8-bit sine cycle for the sub bass of the quiet parts. It loops forward: played back and
// forth, a single cycle would sound an octave lower with a different wave.
xm_writer::Instrument subBass() {
    Signal s(64);
    for (size_t i = 0; i < s.size(); ++i) s[i] = 0.9 * std::sin(2 * kPi * double(i) / 64);
    xm_writer::Sample sample = makeSample(s, false, 1);
    applyTuning(sample, tuneMelodic(110, 64 * 110));
    xm_writer::Instrument ins = instrument("sub bass", sample);
    ins.volumeEnvelope = envelope({{0, 0}, {3, 64}, {40, 48}}, 2);
    ins.fadeout = 1500;
    return ins;
}

}  // namespace

std::vector<xm_writer::Instrument> makeInstruments() {
    std::vector<xm_writer::Instrument> out(kInstrumentCount);
    out[kDrumKit - 1] = makeDrumKit();
    out[kBassSynth - 1] = bass();
    out[kPad - 1] = pad();
    out[kLeadSynth - 1] = lead(false);
    out[kLeadEcho - 1] = lead(true);
    out[kPluck - 1] = pluck();
    out[kChip - 1] = chip();
    out[kBellSynth - 1] = bell();
    out[kNoiseSweep - 1] = noiseSweep();
    out[kSubBass - 1] = subBass();
    return out;
}

}  // namespace make_music
