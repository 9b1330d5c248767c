// The starfield: the font and texts, the text's scroll and clipping, the stars' projection,
// colours and rebirth, and the scene's run.
#include "display/display_access.h"
#include "display/random_generator.h"
#include "display/tick_timer.h"
#include "scene_probe.h"
#include "scenes/scenes.h"
#include "scenes/starfield.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace sf = scenes::starfield;

namespace {

std::string lineText(const sf::TextLine& line) {
    const std::string characters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,! -:";
    std::string s;
    for (uint8_t g : line) s += characters.at(g - 1);
    return s;
}

int setPixels(const std::vector<uint8_t>& frame) {
    return int(std::count_if(frame.begin(), frame.end(), [](uint8_t v) { return v; }));
}

}  // namespace

TEST(Starfield, FontAndTexts) {
    EXPECT_EQ(sf::glyphNumber('A'), 1);
    EXPECT_EQ(sf::glyphNumber('0'), 27);
    EXPECT_EQ(sf::glyphNumber(' '), sf::kBlankGlyph);
    EXPECT_EQ(sf::glyphNumber('a'), 0);
    std::set<sf::Glyph> distinct;
    for (int g = 1; g <= sf::kGlyphCount; ++g) {
        const sf::Glyph& glyph = sf::glyph(uint8_t(g));
        const bool blank = std::all_of(glyph.begin(), glyph.end(), [](uint8_t v) { return v == 0; });
        EXPECT_EQ(blank, g == sf::kBlankGlyph) << "glyph " << g;
        EXPECT_TRUE(std::all_of(glyph.begin(), glyph.end(), [](uint8_t v) { return v <= 1; }));
        distinct.insert(glyph);
    }
    EXPECT_EQ(distinct.size(), size_t(sf::kGlyphCount));

    ASSERT_EQ(sf::textBlock(1).size(), 10u);
    ASSERT_EQ(sf::textBlock(2).size(), 26u);
    EXPECT_EQ(lineText(sf::textBlock(1)[0]), "   SKV PRESENTS   ");
    EXPECT_EQ(lineText(sf::textBlock(1)[2]), "    TARVOLUNE     ");
    EXPECT_EQ(lineText(sf::textBlock(2)[25]), "   BYE, BYE...    ");
}

TEST(Starfield, ScrollSpeedAndBlocks) {
    const std::pair<int32_t, int> speeds[] = {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {9, 3}, {768, 1}, {771, 1}, {800, 10}};
    for (auto [ticks, speed] : speeds) EXPECT_EQ(sf::scrollSpeed(ticks), speed) << ticks << " ticks";

    sf::TextState text;
    sf::scrollText(text, 3);
    EXPECT_EQ(text.topRow, 197);
    text.topRow = -99;  // 10 lines: still 1 row showing
    sf::scrollText(text, 1);
    EXPECT_EQ(text.topRow, -100);
    EXPECT_EQ(text.block, 1);
    sf::scrollText(text, 1);  // gone: block 2 starts below the screen
    EXPECT_EQ(text.block, 2);
    EXPECT_EQ(text.lineCount, 26);
    EXPECT_EQ(text.topRow, 200);
    text.topRow = -260;
    sf::scrollText(text, 5);  // block 2 gone: nothing moves any more
    EXPECT_EQ(text.block, 2);
    EXPECT_EQ(text.topRow, -260);
}

TEST(Starfield, GlyphsSkipRowZeroAndBelowTheScreen) {
    sf::Glyph full;
    full.fill(1);
    std::vector<uint8_t> frame(64000, 0);
    sf::drawGlyph(frame.data(), full, 10, -1);  // glyph rows 0, 1 fall on rows -1 and 0
    EXPECT_EQ(setPixels(frame), 7 * 7);
    EXPECT_EQ(frame[320 * 1 + 10], sf::kTextColour);
    EXPECT_EQ(frame[320 * 7 + 16], sf::kTextColour);
    EXPECT_EQ(frame[320 * 0 + 10], 0);

    std::fill(frame.begin(), frame.end(), 0);
    sf::drawGlyph(frame.data(), full, 313, 195);  // rows 195..199; 200 and up are skipped
    EXPECT_EQ(setPixels(frame), 5 * 7);
    EXPECT_EQ(frame[63999], sf::kTextColour);

    std::fill(frame.begin(), frame.end(), 0);
    sf::TextLine blanks;
    blanks.fill(sf::kBlankGlyph);
    sf::drawTextBlock(frame.data(), std::span(&blanks, 1), 100, 50);
    EXPECT_EQ(setPixels(frame), 0);
    // 'I': serifs at columns 1..5 of rows 0 and 8, a stem at 2..4; cells are 9 wide.
    sf::TextLine line = blanks;
    line[1] = sf::glyphNumber('I');
    sf::drawTextBlock(frame.data(), std::span(&line, 1), 100, 50);
    EXPECT_EQ(setPixels(frame), 5 + 7 * 3 + 5);
    EXPECT_EQ(frame[320 * 50 + 100 + 9 + 1], sf::kTextColour);
    EXPECT_EQ(frame[320 * 54 + 100 + 9 + 4], sf::kTextColour);
    EXPECT_EQ(frame[320 * 54 + 100 + 9 + 5], 0);
}

TEST(Starfield, StarProjectionColoursAndRebirth) {
    testing_support::TestMachine t;
    std::vector<uint8_t> frame(64000, 0);
    std::vector<sf::Star> stars = {
        {70, 10, 256},  // 70 * 512 wraps to -29696: column 160 - 116, row 100 + 20
        {0, 0, 100},    // the centre, colour 31 - 3
        {64, 0, 204},   // -32768 / 204 = -160: column 0, never drawn
        {0, 0, 5},      // arrives this frame: drawn at z 5, then reborn
    };
    display::randomGenerator().seed = 12345;
    display::RandomGenerator expected{};
    expected.seed = 12345;
    sf::drawAndMoveStars(frame.data(), stars, 31, 5);
    EXPECT_EQ(frame[320 * 120 + 44], 23);
    EXPECT_EQ(frame[320 * 100 + 160], 31);  // z 5 >> 5 is 0; drawn over the star at z 100
    EXPECT_EQ(setPixels(frame), 2);
    EXPECT_EQ(stars[0].z, 251);
    EXPECT_EQ(stars[2].z, 199);
    const int z = 200 + expected.below(256), x = expected.below(319), y = expected.below(199);
    EXPECT_EQ(stars[3].z, z);
    EXPECT_EQ(stars[3].x, x);
    EXPECT_EQ(stars[3].y, y);

    std::fill(frame.begin(), frame.end(), 0);
    std::vector<sf::Star> near = {{0, 0, 100}};
    sf::drawAndMoveStars(frame.data(), near, 31, 0);
    EXPECT_EQ(frame[320 * 100 + 160], 28);
    near[0].z = 455;
    sf::drawAndMoveStars(frame.data(), near, 31, 0);
    EXPECT_EQ(frame[320 * 100 + 160], 17);
    sf::drawAndMoveStars(frame.data(), near, 15, 0);  // faded below the greys: black
    EXPECT_EQ(frame[320 * 100 + 160], 16);
    sf::drawAndMoveStars(frame.data(), near, 0, 0);  // 0 - 14 wraps to 242
    EXPECT_EQ(frame[320 * 100 + 160], 16);
}

TEST(Starfield, SceneRunsTheTextsAndFadesOut) {
    testing_support::SceneProbe probe;
    int32_t lastTicks = 0;
    int textFrames = 0;
    std::array<uint8_t, 64000> lastScreen{};
    probe.host.onRefresh = [&] {
        if (!display::tickTimer().running()) return;
        lastTicks = display::tickCounter().sceneTicks.load();
        lastScreen = probe.screen();
        textFrames += std::count(lastScreen.begin(), lastScreen.end(), sf::kTextColour) > 0;
    };
    const uint32_t freeBefore = probe.machine.heap.totalFree();
    display::setVideoMode(0x13);  // as the scene before leaves it
    scenes::starfieldWithText();
    EXPECT_GT(lastTicks, 3500);
    EXPECT_LE(lastTicks, 3505);
    EXPECT_GT(textFrames, 700);  // both blocks rise at a row a frame, about 10.7 s
    EXPECT_TRUE(std::all_of(lastScreen.begin(), lastScreen.end(), [](uint8_t v) { return v == 0 || v == 16; }));
    EXPECT_FALSE(display::tickTimer().running());
    EXPECT_EQ(probe.machine.heap.totalFree(), freeBefore);
}
