// Sound synthesis for the music's samples: deterministic noise, band-limited periodic
// oscillators built from partials, filters, envelopes, a plucked string, and the conversion
// to the sample points the XM writer stores. Everything works on doubles in -1..1 at a given
// sample rate and gives the same result on every run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace make_music {

inline constexpr double kPi = 3.14159265358979323846;

using Signal = std::vector<double>;

// White noise in -1..1 from a 32-bit xorshift generator.
class Noise {
public:
    explicit Noise(uint32_t seed) : state_(seed ? seed : 0x9E3779B9u) {}
    double next();

private:
    uint32_t state_;
};

// One sine component of a periodic sound: `cycles` whole cycles in every period of the sum,
// so any sum of partials sharing the period repeats exactly after it, and a loop of one
// period has no seam.
struct Partial {
    uint32_t cycles = 1;
    double amplitude = 1;
    double phase = 0;  // radians
};

// Band-limited waveforms as partials: every harmonic of `cycles` below `highest` cycles per
// period (the Nyquist limit is half the period's length in samples).
std::vector<Partial> sawPartials(uint32_t cycles, uint32_t highest, double amplitude = 1);
std::vector<Partial> squarePartials(uint32_t cycles, uint32_t highest, double amplitude = 1);

// Sums the partials over `length` samples; the sum repeats every `period` samples.
Signal additive(size_t length, uint32_t period, const std::vector<Partial>& partials);

// State-variable filter in the trapezoidal (zero-delay) form: stable for every cutoff below
// the Nyquist limit, with lowpass, bandpass and highpass outputs from one state.
class StateVariableFilter {
public:
    enum class Output { Lowpass, Bandpass, Highpass };
    StateVariableFilter(Output output, double rate) : output_(output), rate_(rate) {}
    void set(double cutoff, double resonance);  // resonance 0 (none) .. 0.95
    double process(double in);

private:
    Output output_;
    double rate_;
    double g_ = 0.1, k_ = 2, a1_ = 0, a2_ = 0, a3_ = 0;
    double s1_ = 0, s2_ = 0;
};

// One-pole filters for gentle tilts.
class OnePole {
public:
    OnePole(double cutoff, double rate);
    double lowpass(double in);
    double highpass(double in) { return in - lowpass(in); }

private:
    double a_;
    double state_ = 0;
};

// exp(-t / time), the decay of most percussive sounds.
double decay(double t, double time);

// Karplus-Strong string: a noise burst circulating in a delay line of `delay` samples through
// a two-point average, so one period is delay - 0.5 samples; `brightness` 0..1 colours the
// burst and `sustain` (just below 1) sets how long the string rings.
Signal pluckedString(size_t length, size_t delay, double brightness, double sustain, uint32_t seed);

// Scales the signal so that its largest magnitude is `peak`.
void normalize(Signal& s, double peak = 1.0);
// Linear fade of the last `samples` samples to silence.
void fadeOut(Signal& s, size_t samples);

// Sample points as the XM writer stores them, rounded and clipped.
std::vector<int16_t> toPoints16(const Signal& s);
std::vector<int16_t> toPoints8(const Signal& s);

}  // namespace make_music
