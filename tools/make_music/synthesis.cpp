#include "synthesis.h"

#include <algorithm>
#include <cmath>

namespace make_music {

double Noise::next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return double(state_) / 2147483647.5 - 1.0;
}

std::vector<Partial> sawPartials(uint32_t cycles, uint32_t highest, double amplitude) {
    std::vector<Partial> out;
    for (uint32_t h = 1; h * cycles < highest; ++h) out.push_back({h * cycles, amplitude / h, 0});
    return out;
}

std::vector<Partial> squarePartials(uint32_t cycles, uint32_t highest, double amplitude) {
    std::vector<Partial> out;
    for (uint32_t h = 1; h * cycles < highest; h += 2) out.push_back({h * cycles, amplitude / h, 0});
    return out;
}

Signal additive(size_t length, uint32_t period, const std::vector<Partial>& partials) {
    // One table of the period's sines; a partial of c cycles reads it at c * i modulo the
    // period, so every partial is exact and the whole sum repeats after `period` samples.
    std::vector<double> sine(period), cosine(period);
    for (uint32_t k = 0; k < period; ++k) {
        sine[k] = std::sin(2 * kPi * k / period);
        cosine[k] = std::cos(2 * kPi * k / period);
    }
    Signal out(length, 0.0);
    for (const Partial& p : partials) {
        double a = p.amplitude * std::cos(p.phase), b = p.amplitude * std::sin(p.phase);
        uint64_t at = 0, step = p.cycles % period;
        for (size_t i = 0; i < length; ++i) {
            out[i] += a * sine[at] + b * cosine[at];
            at += step;
            if (at >= period) at -= period;
        }
    }
    return out;
}

void StateVariableFilter::set(double cutoff, double resonance) {
    cutoff = std::clamp(cutoff, 10.0, rate_ * 0.45);
    g_ = std::tan(kPi * cutoff / rate_);
    k_ = 2 * (1 - std::clamp(resonance, 0.0, 0.95));
    a1_ = 1 / (1 + g_ * (g_ + k_));
    a2_ = g_ * a1_;
    a3_ = g_ * a2_;
}

double StateVariableFilter::process(double in) {
    double v3 = in - s2_;
    double band = a1_ * s1_ + a2_ * v3;
    double low = s2_ + a2_ * s1_ + a3_ * v3;
    s1_ = 2 * band - s1_;
    s2_ = 2 * low - s2_;
    switch (output_) {
    case Output::Lowpass: return low;
    case Output::Bandpass: return band;
    case Output::Highpass: return in - k_ * band - low;
    }
    return low;
}

OnePole::OnePole(double cutoff, double rate) : a_(1 - std::exp(-2 * kPi * cutoff / rate)) {}

double OnePole::lowpass(double in) {
    state_ += a_ * (in - state_);
    return state_;
}

double decay(double t, double time) { return std::exp(-t / time); }

Signal pluckedString(size_t length, size_t delay, double brightness, double sustain, uint32_t seed) {
    Noise noise(seed);
    OnePole tone(500 + 9000 * brightness, 22050);
    std::vector<double> line(std::max<size_t>(delay, 2));
    for (double& x : line) x = tone.lowpass(noise.next());
    Signal out(length);
    size_t at = 0;
    for (size_t i = 0; i < length; ++i) {
        size_t next = at + 1 == line.size() ? 0 : at + 1;
        out[i] = line[at];
        // The two-point average with the next point is the string's damping; it takes half a
        // sample off the delay.
        line[at] = sustain * 0.5 * (line[at] + line[next]);
        at = next;
    }
    return out;
}

void normalize(Signal& s, double peak) {
    double largest = 0;
    for (double x : s) largest = std::max(largest, std::fabs(x));
    if (largest <= 0) return;
    for (double& x : s) x *= peak / largest;
}

void fadeOut(Signal& s, size_t samples) {
    samples = std::min(samples, s.size());
    for (size_t i = 0; i < samples; ++i) s[s.size() - 1 - i] *= double(i) / double(samples);
}

std::vector<int16_t> toPoints16(const Signal& s) {
    std::vector<int16_t> out(s.size());
    for (size_t i = 0; i < s.size(); ++i) out[i] = int16_t(std::lround(std::clamp(s[i], -1.0, 1.0) * 32767));
    return out;
}

std::vector<int16_t> toPoints8(const Signal& s) {
    std::vector<int16_t> out(s.size());
    for (size_t i = 0; i < s.size(); ++i) out[i] = int16_t(std::lround(std::clamp(s[i], -1.0, 1.0) * 127));
    return out;
}

}  // namespace make_music
