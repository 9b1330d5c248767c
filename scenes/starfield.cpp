// Six hundred stars flying towards the viewer in grey shades, under two blocks of text that
// scroll up one after the other; near the end the stars fade out.
#include "scenes/starfield.h"

#include "display/display_access.h"
#include "display/random_generator.h"
#include "display/tick_timer.h"
#include "scenes/heap_block.h"
#include "scenes/scenes.h"

#include <cstring>

namespace scenes {

namespace starfield {

namespace {

constexpr int32_t kFadeTicks = 3200, kSceneTicks = 3500;
constexpr int16_t kTextColumn = 100;
constexpr uint8_t kFirstGrey = 16, kLastGrey = 31;

}  // namespace

uint8_t scrollSpeed(int32_t frameTicks) {
    const uint8_t speed = uint8_t(frameTicks / 3);
    return speed == 0 ? 1 : speed;
}

void scrollText(TextState& text, uint8_t speed) {
    if (text.lineCount * 10 + text.topRow > 0) {
        text.topRow = int16_t(text.topRow - speed);
    } else if (text.block != 2) {
        text = TextState{2, 26, 200};
    }
}

void drawGlyph(uint8_t* frame, const Glyph& g, int16_t column, int16_t row) {
    for (int i = 0; i < kGlyphHeight; ++i) {
        const int y = row + i;
        if (y <= 0 || y >= 200) continue;
        for (int j = 0; j < kGlyphWidth; ++j)
            if (g[i * kGlyphWidth + j] == 1) frame[320 * y + column + j] = kTextColour;
    }
}

void drawTextBlock(uint8_t* frame, std::span<const TextLine> block, int16_t column, int16_t row) {
    for (size_t i = 0; i < block.size(); ++i)
        for (int j = 0; j < kLineLength; ++j)
            drawGlyph(frame, glyph(block[i][j]), int16_t(column + 9 * j), int16_t(row + 10 * int(i)));
}

void drawAndMoveStars(uint8_t* frame, std::span<Star> stars, uint8_t brightness, int32_t n) {
    for (Star& s : stars) {
        // x * 512 wraps in 16 bits, which folds the stars' columns into -64..63 (times z)
        // around the centre; the same for the rows.
        const int sx = 160 + int16_t(s.x * 512) / s.z;
        const int sy = 100 + int16_t(s.y * 512) / s.z;
        uint8_t colour = uint8_t(brightness - (s.z >> 5));
        if (colour < kFirstGrey || colour > kLastGrey) colour = kFirstGrey;
        if (sx > 0 && sx < 320 && sy > 0 && sy < 200) frame[320 * sy + sx] = colour;
        const int32_t z = s.z - n;
        if (z <= 0) {
            s.z = int16_t(200 + display::randomBelow(256));
            s.x = int16_t(display::randomBelow(319));
            s.y = int16_t(display::randomBelow(199));
        } else {
            s.z = int16_t(z);
        }
    }
}

}  // namespace starfield

void starfieldWithText() {
    using namespace display;
    using namespace starfield;
    TickCounter& ticks = tickCounter();

    auto frame = HeapArray<uint8_t>::allocate(kFrameBufferSize);
    auto starBlock = HeapArray<Star>::allocate(kStars);
    std::span<Star> stars(starBlock.data, kStars);
    randomGenerator().seedFromClock();
    for (Star& s : stars) {
        s.x = int16_t(randomBelow(319));
        s.y = int16_t(randomBelow(199));
        s.z = int16_t(100 + randomBelow(256));
    }
    tickTimer().start(1);
    TextState text;
    uint8_t brightness = 31;

    do {
        const int32_t n = ticks.frameTicks.load();
        ticks.frameTicks.store(0);
        std::memset(frame.data, 0, kFrameBufferSize);
        scrollText(text, scrollSpeed(n));
        drawTextBlock(frame.data, textBlock(text.block), kTextColumn, text.topRow);
        if (ticks.sceneTicks.load() > kFadeTicks) --brightness;
        drawAndMoveStars(frame.data, stars, brightness, n);
        presentFrameBuffer(frame.data);
        endProgramOnKey();
    } while (ticks.sceneTicks.load() <= kSceneTicks);

    starBlock.free();
    frame.free();
    tickTimer().stop();
}

}  // namespace scenes
