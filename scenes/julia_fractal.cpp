// An escape-time image of the complex logistic map z -> lambda z (1 - z), shown in the
// default colours, cycled through its pixel values and closed by a black curtain rising from
// the bottom.
#include "scenes/julia_fractal.h"

#include "display/display_access.h"
#include "display/tick_timer.h"
#include "scenes/heap_block.h"
#include "scenes/scenes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace scenes {

namespace julia_fractal {

namespace {

constexpr long double kP = 1.2L, kQ = -0.8L;  // lambda = p + q i
constexpr int kColumns = 320, kRows = 200;
constexpr int32_t kCyclingTicks = 500, kCurtainTicks = 2500;
constexpr int32_t kFullCurtain = 64000;
constexpr int32_t kMinimumFrameTicks = 2;

}  // namespace

long double escapeBound() {
    const long double r = 1 + 1 / std::sqrt(kP * kP + kQ * kQ);
    return r * r;
}

uint8_t escapeCount(long double x, long double y, long double bound) {
    long double a = x, b = y;
    int count = 1;
    for (;;) {
        if (a * a + b * b > bound) break;
        const long double e = kP * a - kQ * b, f = kP * b + kQ * a;  // lambda z
        const long double na = e * (1 - a) + f * b;                 // (lambda z)(1 - z)
        b = f * (1 - a) - e * b;
        a = na;
        if (count == 255) break;
        ++count;
    }
    return uint8_t(count);
}

void computeImage(uint8_t* frame, long double bound) {
    // The grid is walked by repeated addition, as the image was designed with.
    const long double xStep = 2.0L / 319, yStep = 2.0L / 199;
    long double x = -0.5L;
    for (int c = 1; c <= kColumns; ++c) {
        long double y = 1.0L;
        for (int r = 1; r <= kRows; ++r) {
            const uint8_t count = escapeCount(x, y, bound);
            const int address = 320 * r + c;
            if (address < int(display::kFrameBufferSize)) frame[address] = count;
            y -= yStep;
        }
        x += xStep;
    }
}

void cycleColours(uint8_t* frame) {
    for (uint32_t p = 0; p < display::kFrameBufferSize; ++p) frame[p] = frame[p] == 255 ? 1 : uint8_t(frame[p] + 1);
}

void paceFrame() {
    auto& ticks = display::tickCounter();
    while (ticks.sceneTicks.load() < kMinimumFrameTicks) display::waitMilliseconds(1);
}

}  // namespace julia_fractal

void juliaFractal() {
    using namespace display;
    using namespace julia_fractal;
    TickCounter& ticks = tickCounter();

    setVideoMode(kGraphicsMode);
    const long double bound = escapeBound();
    // Cleared at allocation: screen column 0 of row 1, which has no grid point, starts black.
    auto frame = HeapArray<uint8_t>::allocate(kFrameBufferSize);
    computeImage(frame.data, bound);
    tickTimer().start(1);
    bool toggle = false;
    int32_t curtain = 0;

    // Here the elapsed time is the frame tick count, never cleared, and the scene tick
    // count holds the ticks of one frame.
    do {
        toggle = !toggle;
        if (ticks.frameTicks.load() > kCyclingTicks && toggle) cycleColours(frame.data);
        std::memset(frame.data, 0, 320);
        paceFrame();
        if (ticks.frameTicks.load() > kCurtainTicks)
            curtain = int32_t(std::min<int64_t>(kFullCurtain, curtain + int64_t(ticks.sceneTicks.load() / 2) * 320));
        ticks.sceneTicks.store(0);
        std::memset(frame.data + kFrameBufferSize - curtain, 0, size_t(curtain));
        presentFrameBuffer(frame.data);
        endProgramOnKey();
    } while (curtain < kFullCurtain);

    // The tick timer stays running; the next scene restarts it.
    frame.free();
}

}  // namespace scenes
