// modplay --info as a person runs it: the description of a loaded XM, and the exit codes.
#include "command_run.h"
#include "format_files.h"
#include "module_files.h"

#include "programs/modplay/tracker_name.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {

using ToolRun = testing_support::CommandRun;

ToolRun modplay(const std::string& arguments) {
    return testing_support::runCommand(std::string(SKV_BIN_DIR) + "/modplay " + arguments + " 2>&1");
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
    for (const char* line : {"length 1000, stored 1200, ping-pong loop 200+500, unrolled 200+1000, 8-bit",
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
    EXPECT_NE(failed.output.find("an XM file older than version 1.04"), std::string::npos) << failed.output;
    ToolRun missing = modplay("--info " + (m.folder / "none.xm").string());
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.output.find("none.xm: no such file"), std::string::npos) << missing.output;
    EXPECT_EQ(modplay("--info --no-such-option x").exitCode, 2);
}

// Title, instrument and sample names as each format stores them; empty S3M slots as such.
TEST(ModplayInfo, NamesOfEveryFormat) {
    testing_support::ModuleMachine m;
    xm_writer::Song xm = testing_support::smallSong();
    xm.name = "an xm title";
    xm.instruments[0].samples[0].name = "xm sample";
    m.put("song.xm", xm_writer::writeXm(xm));

    s3m_writer::Song s3m;
    s3m.name = "an s3m title";
    s3m_writer::Pattern p;
    p.at(0, 0) = {s3m_writer::note(4, 0), 2, 40, 0, 0};
    s3m.patterns.push_back(p);
    s3m_writer::Sample empty;
    empty.type = 0;
    s3m_writer::Sample used;
    used.points.assign(500, 20);
    used.name = "s3m sample";
    s3m.samples = {empty, used};
    m.put("song.s3m", s3m_writer::writeS3m(s3m));

    mod_writer::Song mod;
    mod.name = "a mod title";
    mod_writer::Pattern mp;
    mp.at(0, 0, 4) = {mod_writer::period(2, 0), 1, 0, 0};
    mod.patterns.push_back(mp);
    mod_writer::Sample ms;
    ms.points = testing_support::signedRamp(600, 3);
    ms.name = "mod sample";
    mod.samples.push_back(ms);
    m.put("song.mod", mod_writer::writeMod(mod));

    mtm_writer::Song mtm;
    mtm.name = "an mtm title";
    mtm.orders = {0};
    std::vector<mtm_writer::Cell> cells(64 * 4);
    cells[0] = {24, 1, 0, 0};
    mtm.addPattern(cells);
    mtm_writer::Sample ts;
    ts.points.assign(400, 10);
    ts.name = "mtm sample";
    mtm.samples.push_back(ts);
    m.put("song.mtm", mtm_writer::writeMtm(mtm));

    writer_669::Song six;
    six.message = "a 669 message";
    writer_669::Pattern sp;
    sp.at(0, 0) = {24, 0, 15, writer_669::kNoCommand, 0};
    six.patterns.push_back(sp);
    writer_669::Sample ss;
    ss.points.assign(300, 5);
    ss.fileName = "PIANO.SMP";
    six.samples.push_back(ss);
    m.put("song.669", writer_669::write669(six));

    const struct {
        const char* file;
        std::vector<std::string> lines;
    } cases[] = {
        {"song.xm", {"Title: an xm title", "    1: \"loop\" first sample 1", "    1: \"xm sample\" length 1000"}},
        {"song.s3m", {"Title: an s3m title", "    1: empty slot", "    2: \"s3m sample\" length 500"}},
        {"song.mod", {"Title: a mod title", "    1: \"mod sample\" length 600"}},
        {"song.mtm", {"Title: an mtm title", "    1: \"mtm sample\" length 400"}},
        {"song.669", {"Title: a 669 message", "    1: \"PIANO.SMP\" length 300"}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.file);
        ToolRun r = modplay("--info " + (m.folder / k.file).string());
        EXPECT_EQ(r.exitCode, 0) << r.output;
        for (const std::string& line : k.lines) EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.output;
        EXPECT_EQ(r.output.find("4294967295"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("Duration: 0:"), std::string::npos) << r.output;
    }
}

// --info --json: one array, an object per file that loads, readable by a JSON parser. Names are
// code page 437 as the trackers showed them, in UTF-8, with control bytes (an escape sequence
// that would drive the terminal) as spaces.
TEST(ModplayInfo, Json) {
    testing_support::ModuleMachine m;
    xm_writer::Song xm = testing_support::smallSong();
    xm.name = "q\" \\ \x82\x1b[2J";
    m.put("song.xm", xm_writer::writeXm(xm));
    const std::string song = (m.folder / "song.xm").string();
    ToolRun text = modplay("--info " + song);
    EXPECT_NE(text.output.find("Title: q\" \\ \u00e9 [2J"), std::string::npos) << text.output;
    EXPECT_EQ(text.output.find('\x1b'), std::string::npos) << text.output;
    ToolRun r = modplay("--info --json " + song + " " + song);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    for (const char* part : {"[{\"file\": ", "\"format\": \"XM\"", "\"title\": \"q\\\" \\\\ \u00e9 [2J\"",
                             "\"channels\": 4", "\"instruments\": [{\"number\": 1, \"name\": \"loop\"}",
                             "\"duration_seconds\": ", "\"loop_start\": 200, \"loop_length\": 600"})
        EXPECT_NE(r.output.find(part), std::string::npos) << part << "\n" << r.output;
    // Parsed as a whole, where a Python is there to do it: the files that are missing or do
    // not load leave no trace in it.
    m.put("bad.xm", {'n', 'o'});
    if (std::system("python3 -c 'import json' 2>/dev/null") == 0) {
        ToolRun parsed = modplay("--info --json " + song + " " + (m.folder / "missing.xm").string() + " " +
                                 (m.folder / "bad.xm").string() + " " + song +
                                 " 2>/dev/null | python3 -c 'import json,sys; print(len(json.load(sys.stdin)))'");
        EXPECT_EQ(parsed.output, "2\n");
    }
    EXPECT_EQ(modplay("--json " + song).exitCode, 2);
}

}  // namespace

namespace {

// The tracker as the header tells it, by format.
TEST(ModplayInfo, TheTrackerThatSavedTheFile) {
    const auto header = [](size_t at, const std::string& bytes, size_t size = 1084) {
        std::vector<uint8_t> b(size, 0);
        std::copy(bytes.begin(), bytes.end(), b.begin() + long(at));
        return b;
    };
    using player::SourceFormat;
    const struct {
        SourceFormat format;
        std::vector<uint8_t> bytes;
        const char* tracker;
    } cases[] = {
        {SourceFormat::Xm, header(38, "FastTracker v2.00   "), "FastTracker 2"},
        {SourceFormat::Xm, header(38, "OpenMPT 1.27.10.00  "), "OpenMPT 1.27.10.00"},
        {SourceFormat::Xm, header(38, "MilkyTracker 1.00.00"), "MilkyTracker 1.00.00"},
        {SourceFormat::S3m, header(0x28, "\x20\x13"), "Scream Tracker 3.20"},
        {SourceFormat::S3m, header(0x28, "\x01\x13"), "Scream Tracker 3.01"},
        {SourceFormat::S3m, header(0x28, "\x16\x31"), "Impulse Tracker 1.16"},
        {SourceFormat::S3m, header(0x28, "\x50\x40"), "Schism Tracker"},
        {SourceFormat::S3m, header(0x28, "\x10\x51"), "OpenMPT"},
        {SourceFormat::Mod, header(1080, "M.K."), "ProTracker/NoiseTracker"},
        {SourceFormat::Mod, header(1080, "M!K!"), "ProTracker/NoiseTracker"},
        {SourceFormat::Mod, header(1080, "FLT4"), "StarTrekker"},
        {SourceFormat::Mod, header(1080, "8CHN"), "FastTracker 1"},
        {SourceFormat::Mod, header(1080, "16CH"), "FastTracker 2"},
        {SourceFormat::Mod, header(1080, "\x01\x02\x03\x04"), "Ultimate Soundtracker"},
        {SourceFormat::Mtm, header(0, "MTM\x10"), "MultiTracker 1.0"},
        {SourceFormat::Format669, header(0, "if"), "Composer 669"},
        {SourceFormat::Format669, header(0, "JN"), "UNIS 669"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.tracker);
        EXPECT_EQ(modplay::trackerName(k.bytes, k.format), k.tracker);
    }
    // And in --info, as text and JSON.
    testing_support::ModuleMachine m;
    m.put("song.xm", xm_writer::writeXm(testing_support::smallSong()));
    const std::string song = (m.folder / "song.xm").string();
    const ToolRun text = modplay("--info " + song), json = modplay("--info --json " + song);
    const std::string tracker = modplay::trackerName(std::filesystem::path(song), SourceFormat::Xm);
    ASSERT_FALSE(tracker.empty());
    EXPECT_NE(text.output.find("Tracker: " + tracker + "\n"), std::string::npos) << text.output;
    EXPECT_NE(json.output.find("\"tracker\": \"" + tracker + "\""), std::string::npos) << json.output;
}

}  // namespace
