#include "scenes/picture_rotozoom.h"

#include "display/display_access.h"
#include "display/picture_decoder.h"
#include "display/picture_store.h"
#include "display/shared_palette.h"
#include "display/tick_timer.h"
#include "platform/machine/machine.h"
#include "scenes/scenes.h"

#include <cmath>

namespace scenes {

namespace {

constexpr int kRows = 200, kColumns = 320;
constexpr uint32_t kScreenOffset = 60;
constexpr uint32_t kRowTableBytes = kRows * sizeof(uint16_t);

}  // namespace

RotozoomCoefficients rotozoomCoefficients(double zoom, double angle) {
    // nearbyint rounds in the default mode: to nearest, ties to even.
    return {int32_t(std::nearbyint(std::sin(angle) * 65536.0 * zoom)),
            int32_t(std::nearbyint(std::cos(angle) * 65536.0 * zoom))};
}

void drawRotozoomFrame(const uint8_t* source, const uint16_t* rowTable, RotozoomCoefficients k) {
    auto& vga = platform::pc().vga;
    // 32-bit arithmetic that wraps as the machine's does.
    uint32_t s = uint32_t(k.s), c = uint32_t(k.c);
    uint32_t x0 = 160u * 65536u - 100u * (c + s);
    uint32_t y0 = 100u * 65536u - 100u * (c - s);
    uint8_t row[kColumns];
    for (int i = 0; i < kRows; ++i) {
        uint32_t x = x0, y = y0;
        for (int j = 0; j < kColumns; ++j) {
            uint16_t u = uint16_t(x >> 16), v = uint16_t(y >> 16);
            row[j] = (u < kColumns && v < kRows) ? source[rowTable[v] + u] : 0;
            x += c;
            y -= s;
        }
        uint32_t at = kScreenOffset + uint32_t(i) * kColumns;
        uint32_t length = std::min<uint32_t>(kColumns, display::kFrameBufferSize - at);
        vga.writeBlock(uint16_t(at), row, length);
        x0 += s;
        y0 += c;
    }
}

void pictureRotozoom(int slot) {
    using namespace display;
    using M = RotozoomMotion;
    auto& heap = platform::pc().heap;
    TickCounter& ticks = tickCounter();

    platform::FarPtr sourceBlock = heap.allocate(kPictureSize);
    platform::FarPtr rowBlock = heap.allocate(kRowTableBytes);
    if (sourceBlock.isNull() || rowBlock.isNull()) {
        // Not enough memory to show it: the picture is skipped.
        heap.free(rowBlock, kRowTableBytes);
        heap.free(sourceBlock, kPictureSize);
        releasePicture(slot);
        return;
    }
    fetchPicture(slot, sourceBlock);
    loadPalette(sharedPalette().data());
    auto* rowTable = reinterpret_cast<uint16_t*>(heap.host(rowBlock));
    for (int r = 0; r < kRows; ++r) rowTable[r] = uint16_t(r * kColumns);
    const uint8_t* source = heap.host(sourceBlock);

    double angle = M::kStartAngle, zoom = M::kStartZoom;
    ticks.frameTicks.store(0);
    tickTimer().start(1);
    do {
        int32_t t = ticks.frameTicks.load();
        if (ticks.sceneTicks.load() < M::kPhaseSwitchTicks) {
            zoom -= t * M::kZoomRate;
            angle += t * M::kAngleRate;
        } else {
            zoom += t * M::kZoomRate;
            angle -= t * M::kAngleRate;
        }
        ticks.frameTicks.store(0);
        RotozoomCoefficients k = rotozoomCoefficients(zoom, angle);
        endProgramOnKey();
        drawRotozoomFrame(source, rowTable, k);
        waitForVerticalRetrace();
    } while (ticks.sceneTicks.load() <= M::kEndTicks);

    tickTimer().stop();
    heap.free(rowBlock, kRowTableBytes);
    heap.free(sourceBlock, kPictureSize);
    releasePicture(slot);
}

}  // namespace scenes
