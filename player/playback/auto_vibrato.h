// The auto-vibrato of XM instruments, as FastTracker 2 plays it: a wave under the note's pitch
// whose depth sweeps in over the instrument's sweep ticks after the note starts, moving
// rate / 256 of a cycle a tick. It moves the period (the pitch value the other way) by up to
// depth / 4 units: 1/64 semitone in the linear mode, a quarter MOD period in the Amiga mode.
#pragma once

#include "player/loading/module.h"
#include "player/playback/channel.h"

#include <array>
#include <cstdint>

namespace playback {

struct Player;

// FastTracker 2's sine for it: 256 steps of -64 sin, the period falling (the pitch rising)
// first.
constexpr std::array<int8_t, 256> makeAutoVibratoSine() {
    std::array<int8_t, 256> t{};
    // sin by its series on [-pi, pi], exact enough to round every entry right.
    for (int i = 0; i < 256; ++i) {
        double x = 2 * 3.14159265358979323846 * (i < 128 ? i : i - 256) / 256.0, term = x, sum = x;
        for (int n = 1; n < 30; ++n) {
            term *= -x * x / ((2 * n) * (2 * n + 1));
            sum += term;
        }
        double v = -64.0 * sum;
        t[size_t(i)] = int8_t(v < 0 ? -int(-v + 0.5) : int(v + 0.5));
    }
    return t;
}
inline constexpr std::array<int8_t, 256> kAutoVibratoSine = makeAutoVibratoSine();
static_assert(kAutoVibratoSine[0] == 0 && kAutoVibratoSine[1] == -2 && kAutoVibratoSine[64] == -64 &&
              kAutoVibratoSine[192] == 64);

// The wave's value at a position, -64..64: sine, square, ramp up, ramp down.
int autoVibratoWave(uint8_t type, uint8_t position);

// A note starts: the wave from its start, the depth at once or swept in.
void startAutoVibrato(Channel& c, const player::AutoVibrato& v);
// One tick of it (after the tick's effects): the pitch offset of this tick, applied to the
// voice's frequency.
void autoVibratoTick(const Player& p, Channel& c, const player::AutoVibrato& v);

}  // namespace playback
