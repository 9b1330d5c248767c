// A module of two songs, as games keep several tunes in one file: the first plays order 0 and
// the first row of order 1, whose B00 jumps back; orders 2 and 3, never reached from the
// start, are a song of their own. modplay lists, plays and renders them, and moves between
// them with keys; its time keys and help key too.
#include "command_run.h"
#include "module_files.h"
#include "pty_shell.h"
#include "tools/module_writers/mod_writer.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <string>

namespace {

using testing_support::CommandRun;

CommandRun run(const std::string& commandLine) {
    return testing_support::runCommand(std::string(SKV_BIN_DIR) + "/modplay " + commandLine + " 2>&1");
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Orders 0..3 play patterns 0..3 of 64 rows at speed 6: 7.68 s an order.
std::vector<uint8_t> twoSongs() {
    mod_writer::Song song;
    song.orders = {0, 1, 2, 3};
    for (int p = 0; p < 4; ++p) {
        mod_writer::Pattern pattern;
        pattern.cells.resize(64 * 4);
        pattern.at(0, 0, 4) = {mod_writer::period(2, p), 1, 0, 0};
        if (p == 1) pattern.at(0, 1, 4) = {0, 0, 0xB, 0};
        song.patterns.push_back(pattern);
    }
    mod_writer::Sample sample;
    for (int i = 0; i < 2000; ++i) sample.points.push_back(int8_t((i * 5) % 200 - 100));
    sample.loopStartWords = 0;
    sample.loopLengthWords = 1000;
    song.samples.push_back(sample);
    return mod_writer::writeMod(song);
}

double secondsOf(const std::string& path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return -1;
    sf_close(f);
    return double(info.frames) / info.samplerate;
}

TEST(ModplaySubsongs, ListedWithTheirLengths) {
    testing_support::ModuleMachine m;
    m.put("two.mod", twoSongs());
    const std::string song = (m.folder / "two.mod").string();
    const CommandRun text = run("--info " + song);
    ASSERT_EQ(text.exitCode, 0) << text.output;
    for (const char* line : {"Duration: 0:07.8", "Subsongs: 2\n", "    1: from order 0, 0:07.8",
                             "    2: from order 2, 0:15.3"})
        EXPECT_TRUE(contains(text.output, line)) << line << "\n" << text.output;
    const CommandRun json = run("--info --json " + song);
    EXPECT_TRUE(contains(json.output, "\"subsongs\": [{\"number\": 1, \"first_order\": 0, \"duration_seconds\": 7.8"))
        << json.output;
    EXPECT_TRUE(contains(json.output, "{\"number\": 2, \"first_order\": 2, \"duration_seconds\": 15.3")) << json.output;
    // A file of one song lists none.
    EXPECT_FALSE(contains(run("--info " + std::string(SKV_DATA_DIR) + "/TRV.XM").output, "Subsongs"));
}

TEST(ModplaySubsongs, PlayedAndRenderedOneOrAll) {
    testing_support::ModuleMachine m;
    m.put("two.mod", twoSongs());
    const std::string song = (m.folder / "two.mod").string(), out = (m.folder / "out.wav").string();
    const struct {
        const char* options;
        double seconds;
    } cases[] = {{"", 7.80}, {"--subsong 1", 7.80}, {"--subsong 2", 15.36}, {"--all-subsongs", 23.16}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.options);
        const CommandRun r = run(std::string(k.options) + " --force -o " + out + " " + song);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_NEAR(secondsOf(out), k.seconds, 0.01);
    }
    const CommandRun missing = run("--subsong 3 --force -o " + out + " " + song);
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(contains(missing.output, "--subsong 3: the file has 2 songs")) << missing.output;
    EXPECT_EQ(run("--subsong 2 --all-subsongs " + song).exitCode, 2);
}

TEST(ModplaySubsongs, KeysMoveBetweenThem) {
    testing_support::ModuleMachine m;
    m.put("two.mod", twoSongs());
    testing_support::PtyShell player({std::string(SKV_BIN_DIR) + "/modplay", (m.folder / "two.mod").string()});
    ASSERT_TRUE(player.waitFor("0:00 / 0:07  order 0/4")) << player.output();
    player.type(">");
    EXPECT_TRUE(player.waitFor("(subsong 2 of 2)")) << player.output();
    EXPECT_TRUE(player.waitFor("0:00 / 0:15  order 2/4")) << player.output();
    player.type("<");
    EXPECT_TRUE(player.waitFor("0:00 / 0:07  order 0/4")) << player.output();
    player.type("q");
    EXPECT_EQ(player.exitStatus(), 0);
}

// Up and down: 5 seconds on and back; page up and down: 30; h lists the keys.
TEST(ModplayKeys, TimeKeysAndHelp) {
    testing_support::PtyShell player({std::string(SKV_BIN_DIR) + "/modplay", std::string(SKV_DATA_DIR) + "/TRV.XM"});
    ASSERT_TRUE(player.waitFor("0:00 / 3:14")) << player.output();
    player.type("\x1b[A");
    EXPECT_TRUE(player.waitFor("0:05 / 3:14")) << player.output();
    player.type("\x1b[5~");
    EXPECT_TRUE(player.waitFor("0:35 / 3:14")) << player.output();
    player.type("\x1b[B");
    EXPECT_TRUE(player.waitFor("0:30 / 3:14")) << player.output();
    player.type("\x1b[6~");
    EXPECT_TRUE(player.waitFor("0:00 / 3:14")) << player.output();
    player.type("h");
    EXPECT_TRUE(player.waitFor("down and up arrows: 5 seconds back and on")) << player.output();
    player.type("?");
    EXPECT_TRUE(player.waitFor("Keys: q quit")) << player.output();
    player.type("q");
    EXPECT_EQ(player.exitStatus(), 0);
}

}  // namespace
