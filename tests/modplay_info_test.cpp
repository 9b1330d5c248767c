// modplay --info as a person runs it: the description of a loaded XM, and the exit codes.
#include "module_files.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {

struct ToolRun {
    int exitCode = -1;
    std::string output;
};

ToolRun modplay(const std::string& arguments) {
    std::string command = std::string(SKV_BIN_DIR) + "/modplay " + arguments + " 2>&1";
    ToolRun r;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buffer{};
    while (size_t n = std::fread(buffer.data(), 1, buffer.size(), p)) r.output.append(buffer.data(), n);
    int status = pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

TEST(ModplayInfo, DescribesALoadedSong) {
    testing_support::ModuleMachine m;
    m.put("song.xm", xm_writer::writeXm(testing_support::smallSong()));
    ToolRun r = modplay("--info " + (m.folder / "song.xm").string());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    for (const char* line : {"Format: XM, linear frequencies", "Channels: 4", "    1: pattern 1, 32 rows",
                             "    0: 64 rows, 4 entries, 79 bytes", "volume envelope: 3 points, sustain at 1",
                             "length 4000, stored 2000, no loop, 8-bit (16-bit in the file)", "Sample storage: XMS"}) {
        EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.output;
    }
}

// The file's ping-pong loop of 500 points, and the forward loop over both ways it is stored as;
// a loop too short to mirror shows as the forward loop it plays.
TEST(ModplayInfo, ShowsPingPongLoopsAndHowTheyAreStored) {
    testing_support::ModuleMachine m;
    xm_writer::Song s = testing_support::smallSong();
    s.instruments[0].samples[0].loopType = 2;
    s.instruments[0].samples[0].loopLength = 500;
    s.instruments[1].samples[0].loopType = 2;
    s.instruments[1].samples[0].loopStart = 100;
    s.instruments[1].samples[0].loopLength = 4;
    m.put("song.xm", xm_writer::writeXm(s));
    ToolRun r = modplay("--info " + (m.folder / "song.xm").string());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    for (const char* line : {"length 1000, stored 1198, ping-pong loop 200+500, unrolled 200+998, 8-bit",
                             "length 4000, stored 52, loop 50+2, 8-bit (16-bit in the file)"}) {
        EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.output;
    }
}

TEST(ModplayInfo, ExitCodes) {
    testing_support::ModuleMachine m;
    xm_writer::Song old = testing_support::smallSong();
    old.version = 0x0103;
    m.put("old.xm", xm_writer::writeXm(old));
    ToolRun failed = modplay("--info " + (m.folder / "old.xm").string());
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_NE(failed.output.find("error 60: XM version below 1.04"), std::string::npos) << failed.output;
    ToolRun missing = modplay("--info " + (m.folder / "none.xm").string());
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.output.find("error 2: file not found"), std::string::npos) << missing.output;
    EXPECT_EQ(modplay("--info --no-such-option x").exitCode, 2);
}

}  // namespace
