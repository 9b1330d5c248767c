// modplay's keys as a person at a terminal presses them: space pauses and resumes, the arrows
// go from order to order, the digits mute channels; the progress line says what they did.
#include "pty_shell.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using testing_support::PtyShell;

std::string modplayPath() { return std::string(SKV_BIN_DIR) + "/modplay"; }
std::string showSong() { return std::string(SKV_DATA_DIR) + "/TRV.XM"; }
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Paused, the song stands: its time, order and row stay as they were while the line is drawn
// again and again; resumed, it goes on from there.
TEST(ModplayKeys, SpacePausesAndResumes) {
    PtyShell player({modplayPath(), showSong()});
    ASSERT_TRUE(player.waitFor("order 0/26  row ")) << player.output();
    player.readFor(500);
    player.type(" ");
    ASSERT_TRUE(player.waitFor("paused")) << player.output();
    player.readFor(300);
    const std::string paused = player.lastLine();
    EXPECT_TRUE(contains(paused, "paused")) << paused;
    player.readFor(1200);
    EXPECT_EQ(player.lastLine(), paused);
    player.type(" ");
    player.readFor(1200);
    const std::string resumed = player.lastLine();
    EXPECT_FALSE(contains(resumed, "paused")) << resumed;
    EXPECT_NE(resumed, paused);
    player.type("q");
    EXPECT_EQ(player.exitStatus(), 0);
}

// Right goes to the next order, left back to the one before, with the time the song has there;
// right on the last order ends the song. The show's song of 26 orders of 64 rows starts at
// speed 6 and tempo 125: an order every 7.68 seconds.
TEST(ModplayKeys, ArrowsGoFromOrderToOrder) {
    PtyShell player({modplayPath(), showSong()});
    ASSERT_TRUE(player.waitFor("order 0/26")) << player.output();
    player.type("\x1b[C");
    EXPECT_TRUE(player.waitFor("0:07 / 3:14  order 1/26")) << player.output();
    player.type("\x1b[C");
    EXPECT_TRUE(player.waitFor("0:15 / 3:14  order 2/26")) << player.output();
    player.type("\x1b[D");
    EXPECT_TRUE(player.waitFor("0:07 / 3:14  order 1/26")) << player.output();
    player.type("q");
    EXPECT_EQ(player.exitStatus(), 0);

    PtyShell last({modplayPath(), "--start", "25", showSong()});
    // The song slows down before its end: its last order starts at 3:07.
    ASSERT_TRUE(last.waitFor("3:07 / 3:14  order 25/26")) << last.output();
    last.type("\x1b[C");
    EXPECT_EQ(last.exitStatus(), 0);
}

// The digit keys mute and unmute channels 1..10 (0 is channel 10), on top of --mute and --solo;
// ! unmutes them all.
TEST(ModplayKeys, DigitsMuteChannels) {
    PtyShell player({modplayPath(), showSong()});
    ASSERT_TRUE(player.waitFor("order 0/26")) << player.output();
    const struct {
        const char* key;
        const char* shown;
    } presses[] = {{"1", "muted 1\x1b"}, {"3", "muted 1,3\x1b"}, {"2", "muted 1-3\x1b"}, {"1", "muted 2,3\x1b"},
                   {"0", "muted 2,3,10\x1b"}};
    for (const auto& k : presses) {
        player.type(k.key);
        EXPECT_TRUE(player.waitFor(k.shown)) << k.key << player.output();
    }
    player.type("q");
    EXPECT_EQ(player.exitStatus(), 0);

    PtyShell solo({modplayPath(), "--solo", "2", showSong()});
    EXPECT_TRUE(solo.waitFor("muted 1,3-15\x1b")) << solo.output();
    solo.type("1");
    EXPECT_TRUE(solo.waitFor("muted 3-15\x1b")) << solo.output();
    solo.type("!");
    solo.readFor(400);
    EXPECT_EQ(solo.lastLine().find("muted"), std::string::npos) << solo.lastLine();
    solo.type("q");
    EXPECT_EQ(solo.exitStatus(), 0);
}

}  // namespace
