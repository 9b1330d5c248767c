// Lists of files: M3U playlists (paths relative to the list, # comments), folders with
// --recursive in name order, --shuffle and --loop-list.
#include "command_run.h"
#include "module_files.h"
#include "pty_shell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// The "File:" lines --info prints, in order.
std::vector<std::string> filesDescribed(const std::string& arguments) {
    const testing_support::CommandRun r =
        testing_support::runCommand(std::string(SKV_BIN_DIR) + "/modplay --info " + arguments + " 2>&1");
    std::vector<std::string> files;
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("File: ", 0) == 0) files.push_back(std::filesystem::path(line.substr(6)).filename().string());
    return files;
}

struct Folder {
    testing_support::ModuleMachine m;
    Folder() {
        const std::vector<uint8_t> song = xm_writer::writeXm(testing_support::smallSong());
        std::filesystem::create_directories(m.folder / "sub");
        for (const char* name : {"b.xm", "a.xm", "sub/c.xm", "notes.txt"}) m.put(name, song);
        m.put("list.m3u", std::vector<uint8_t>{});
        std::ofstream(m.folder / "list.m3u") << "# a comment\n\nsub/c.xm\r\n" << (m.folder / "a.xm").string() << "\n";
    }
    std::string path(const std::string& name) const { return (m.folder / name).string(); }
};

TEST(ModplayPlaylist, ListsAndFolders) {
    Folder f;
    EXPECT_EQ(filesDescribed("--playlist " + f.path("list.m3u")), (std::vector<std::string>{"c.xm", "a.xm"}));
    EXPECT_EQ(filesDescribed("--recursive " + f.m.folder.string()),
              (std::vector<std::string>{"a.xm", "b.xm", "c.xm"}));
    EXPECT_EQ(filesDescribed(f.path("b.xm") + " --playlist " + f.path("list.m3u")),
              (std::vector<std::string>{"c.xm", "a.xm", "b.xm"}));
    std::vector<std::string> shuffled = filesDescribed("--shuffle --recursive " + f.m.folder.string());
    std::sort(shuffled.begin(), shuffled.end());
    EXPECT_EQ(shuffled, (std::vector<std::string>{"a.xm", "b.xm", "c.xm"}));
    const testing_support::CommandRun missing =
        testing_support::runCommand(std::string(SKV_BIN_DIR) + "/modplay --info --playlist " + f.path("none.m3u") + " 2>&1");
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.output.find("--playlist"), std::string::npos) << missing.output;
    const testing_support::CommandRun folder =
        testing_support::runCommand(std::string(SKV_BIN_DIR) + "/modplay --info " + f.m.folder.string() + " 2>&1");
    EXPECT_NE(folder.output.find("--recursive plays the modules in it"), std::string::npos) << folder.output;
}

TEST(ModplayPlaylist, LoopListStartsAgain) {
    Folder f;
    testing_support::PtyShell player({std::string(SKV_BIN_DIR) + "/modplay", "--loop-list", "--seconds", "0.3",
                                      f.path("a.xm"), f.path("b.xm")});
    for (const char* shown : {"Playing a.xm", "Playing b.xm", "Playing a.xm", "Playing b.xm"})
        ASSERT_TRUE(player.waitFor(shown)) << shown << player.output();
    player.type("q");
    EXPECT_EQ(player.exitStatus(), 0);
}

}  // namespace
