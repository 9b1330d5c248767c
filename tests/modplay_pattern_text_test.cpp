// The patterns as a tracker shows them: a file of each format written with chosen cells,
// loaded, and its cells read back as text in the format's usual form; and `modplay
// --dump-patterns` with and without --json.
#include "command_run.h"
#include "module_files.h"
#include "programs/modplay/pattern_text.h"
#include "tools/module_writers/mod_writer.h"
#include "tools/module_writers/mtm_writer.h"
#include "tools/module_writers/s3m_writer.h"
#include "tools/module_writers/writer_669.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Expected {
    int row, channel;
    const char* text;
};

// Loads the file and compares the cells of order position 0.
void expectCells(const std::vector<uint8_t>& file, const std::string& name, const std::vector<Expected>& cells) {
    testing_support::ModuleMachine m;
    ASSERT_TRUE(m.load(file, name).ok()) << player::loadMessage();
    const auto rows = modplay::orderRowsText(0);
    ASSERT_EQ(rows.size(), 64u);
    for (const Expected& e : cells) {
        SCOPED_TRACE(e.text);
        ASSERT_LT(size_t(e.channel), rows[size_t(e.row)].size());
        EXPECT_EQ(rows[size_t(e.row)][size_t(e.channel)], e.text);
    }
    // Every cell has the one width, so that the columns line up.
    for (const auto& row : rows)
        for (const std::string& cell : row) ASSERT_EQ(cell.size(), size_t(modplay::kCellTextWidth)) << cell;
}

std::vector<int16_t> tone() { return testing_support::ramp(2000, 5); }

TEST(PatternText, XmCells) {
    xm_writer::Song s = testing_support::smallSong();
    xm_writer::Pattern& p = s.patterns[0];
    p.at(1, 0, 4) = {49, 1, 0x50, 0x0A, 0x0F};  // C-4, volume 64, slide
    p.at(2, 1, 4) = {97, 0, 0x65, 0, 0};        // key off, volume slide down 5
    p.at(3, 2, 4) = {0, 0, 0xF3, 0x1B, 0x32};   // tone portamento 3, retrigger R32
    p.at(4, 3, 4) = {96, 2, 0, 0x21, 0x15};     // B-7, extra fine portamento X15
    p.at(5, 0, 4) = {0, 0, 0, 0x10, 0x40};      // G40
    p.at(6, 1, 4) = {0, 0, 0, 0x21, 0x25};      // X25
    p.at(7, 2, 4) = {13, 1, 0x10, 0x0E, 0x61};  // C-1, volume 0, E61
    expectCells(xm_writer::writeXm(s), "SONG.XM",
                {{0, 0, "C-4 01 30 ..."}, {0, 1, "C-5 02 .. F06"}, {1, 0, "C-4 01 40 A0F"}, {2, 1, "=== .. -5 ..."},
                 {3, 2, "... .. M3 R32"}, {4, 3, "B-7 02 .. X15"}, {5, 0, "... .. .. G40"}, {6, 1, "... .. .. X25"},
                 {7, 2, "C-1 01 00 E61"}, {16, 0, "=== .. .. ..."}, {63, 3, "... .. .. D00"}, {8, 0, "... .. .. ..."}});
}

TEST(PatternText, S3mCells) {
    namespace w = s3m_writer;
    w::Song s;
    w::Sample smp;
    smp.points = tone();
    s.samples = {smp, smp};
    w::Pattern p;
    p.cells.resize(64 * 32);
    p.at(0, 0) = {w::note(4, 0), 1, 50, w::command('D'), 0xF3};  // fine volume slide down 3
    p.at(1, 1) = {w::note(5, 1), 2, w::kNoVolume, w::command('D'), 0x3F};
    p.at(2, 2) = {w::kNoteCut, 0, w::kNoVolume, w::command('S'), 0x82};
    p.at(3, 3) = {w::kNoNote, 0, 0, w::command('T'), 0x21};
    p.at(4, 0) = {w::kNoNote, 0, w::kNoVolume, w::command('T'), 0x20};  // dropped by the loader
    p.at(5, 1) = {w::kNoNote, 0, w::kNoVolume, w::command('E'), 0xE4};  // extra fine down
    p.at(6, 2) = {w::kNoNote, 0, w::kNoVolume, w::command('S'), 0xB2};
    p.at(7, 3) = {w::kNoNote, 0, w::kNoVolume, w::command('F'), 0xF1};  // fine up
    p.at(8, 0) = {w::kNoNote, 0, w::kNoVolume, w::command('D'), 0x00};  // the channel's last info: 20
    p.at(9, 1) = {w::kNoNote, 0, w::kNoVolume, w::command('S'), 0x23};  // dropped
    s.patterns = {p};
    s.orders = {0, 0xFF};
    expectCells(w::writeS3m(s), "SONG.S3M",
                {{0, 0, "C-4 01 50 DF3"}, {1, 1, "C#5 02 .. D3F"}, {2, 2, "^^^ .. .. S82"}, {3, 3, "... .. 00 T21"},
                 {4, 0, "... .. .. ..."}, {5, 1, "... .. .. EE4"}, {6, 2, "... .. .. SB2"}, {7, 3, "... .. .. FF1"},
                 {8, 0, "... .. .. D20"}, {9, 1, "... .. .. ..."}});
}

TEST(PatternText, ModCells) {
    mod_writer::Song s;
    mod_writer::Sample smp;
    for (int i = 0; i < 2000; ++i) smp.points.push_back(int8_t(i * 5));
    s.samples = {smp, smp};
    mod_writer::Pattern p;
    p.cells.resize(64 * 4);
    p.at(0, 0, 4) = {mod_writer::period(2, 0), 1, 0xC, 0x50};  // ProTracker's C-2: 428
    p.at(1, 1, 4) = {mod_writer::period(1, 9), 2, 0xE, 0xC3};
    p.at(2, 2, 4) = {0, 0, 0xF, 0x7D};
    p.at(3, 3, 4) = {0, 0, 0xE, 0x01};  // the filter: removed by the loader
    s.patterns = {p};
    expectCells(mod_writer::writeMod(s), "SONG.MOD",
                {{0, 0, "C-4 01 .. C40"}, {1, 1, "A-3 02 .. EC3"}, {2, 2, "... .. .. F7D"}, {3, 3, "... .. .. ..."}});
}

TEST(PatternText, MtmCells) {
    mtm_writer::Song s;
    mtm_writer::Sample smp;
    smp.points = tone();
    s.samples = {smp};
    std::vector<mtm_writer::Cell> cells(64 * 4);
    cells[0] = {25, 1, 0x4, 0x46};  // note 25: index 49, C#4
    cells[4 * 2 + 3] = {0, 0, 0xA, 0x20};
    s.addPattern(cells);
    expectCells(mtm_writer::writeMtm(s), "SONG.MTM", {{0, 0, "C#4 01 .. 446"}, {2, 3, "... .. .. A20"}});
}

TEST(PatternText, Format669Cells) {
    writer_669::Song s;
    writer_669::Sample smp;
    for (int i = 0; i < 2000; ++i) smp.points.push_back(int8_t(i * 5));
    s.samples = {smp};
    writer_669::Pattern p;
    p.at(0, 0) = {25, 0, 8, 3, 9};   // note 25: index 48; volume 8; frequency adjust 9
    p.at(1, 1) = {-1, 0, 15, 5, 6};  // a volume alone; tempo 6
    p.at(2, 2) = {0, 0, -1, 2, 4};   // C-2 (index 23), the loudest volume
    s.patterns = {p};
    expectCells(writer_669::write669(s), "SONG.669",
                {{0, 0, "C-4 01 08 D09"}, {1, 1, "... .. 0F F06"}, {2, 2, "B-1 01 0F C04"}});
}

TEST(PatternText, OrderListMarkersHaveNoRows) {
    testing_support::ModuleMachine m;
    s3m_writer::Song s;
    s3m_writer::Sample smp;
    smp.points = tone();
    s.samples = {smp};
    s3m_writer::Pattern p;
    p.cells.resize(64 * 32);
    s.patterns = {p};
    s.orders = {0, 0xFE, 0, 0xFF};
    ASSERT_TRUE(m.load(s3m_writer::writeS3m(s), "SONG.S3M").ok()) << player::loadMessage();
    EXPECT_EQ(modplay::orderPattern(1), std::nullopt);
    EXPECT_TRUE(modplay::orderRowsText(1).empty());
    EXPECT_EQ(modplay::orderPattern(2), 0);
    EXPECT_EQ(modplay::orderPattern(7), std::nullopt);
    EXPECT_NE(modplay::patternDump("SONG.S3M").find("Orders: 0 +++ 0\n"), std::string::npos)
        << modplay::patternDump("SONG.S3M");
}

testing_support::CommandRun modplay(const std::string& arguments) {
    return testing_support::runCommand(std::string(SKV_BIN_DIR) + "/modplay " + arguments + " 2>&1");
}

TEST(ModplayDumpPatterns, TextAndJson) {
    testing_support::ModuleMachine m;
    m.put("song.xm", xm_writer::writeXm(testing_support::smallSong()));
    const std::string file = (m.folder / "song.xm").string();
    testing_support::CommandRun text = modplay("--dump-patterns " + file);
    EXPECT_EQ(text.exitCode, 0) << text.output;
    for (const char* line : {"Format: XM, 4 channels\n", "Orders: 0 1 0\n", "Pattern 1, 32 rows\n",
                             "  0 | C-4 01 30 ... | C-5 02 .. F06 | ... .. .. ... | ... .. .. ...\n",
                             " 31 | ... .. .. ... | ... .. .. ... | ... .. .. ... | ... .. .. ...\n"})
        EXPECT_NE(text.output.find(line), std::string::npos) << line << text.output;
    testing_support::CommandRun json = modplay("--dump-patterns --json " + file);
    EXPECT_EQ(json.exitCode, 0) << json.output;
    EXPECT_NE(json.output.find("\"format\":\"XM\",\"channels\":4,\"orders\":[0,1,0],\"patterns\":{\"0\":[[\"C-4 01 30 "
                               "...\",\"C-5 02 .. F06\",\"... .. .. ...\",\"... .. .. ...\"],"),
              std::string::npos)
        << json.output;
    EXPECT_EQ(json.output.front(), '[');
}

TEST(ModplayDumpPatterns, AFileThatIsNoModule) {
    testing_support::ModuleMachine m;
    m.put("notes.txt", {'h', 'e', 'l', 'l', 'o'});
    testing_support::CommandRun r = modplay("--dump-patterns " + (m.folder / "notes.txt").string());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find("not a module this player knows"), std::string::npos) << r.output;
    EXPECT_EQ(modplay("--dump-patterns --info " + (m.folder / "notes.txt").string()).exitCode, 2);
}

}  // namespace
