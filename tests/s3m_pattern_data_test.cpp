// S3M pattern data read against its length word (which may or may not count itself, and may
// cut the last rows short), damaged and out-of-file patterns, and the entries of unused
// channels.

#include "format_files.h"
#include "player/loading/load_context.h"
#include "player/loading/pattern_conversion.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace player;
using s3m_writer::command;
using s3m_writer::note;
using testing_support::entryAt;
using testing_support::ModuleMachine;
using testing_support::patternIsEmpty;
using testing_support::patternRowsOf;

constexpr int kRows = 64;

// Rows 0..62 hold two entries (a note on channel 0, a volume on channel 1: 6 bytes with the
// row end); row 63 also a note of instrument 2 with a speed command on channel 2 (11 bytes).
s3m_writer::Pattern twoEntryRows() {
    s3m_writer::Pattern p;
    for (int r = 0; r < kRows; ++r) {
        p.at(r, 0) = {note(4, 0), 1, 0xFF, 0, 0};
        p.at(r, 1) = {s3m_writer::kNoNote, 0, 20, 0, 0};
    }
    p.at(63, 2) = {note(5, 0), 2, 0xFF, command('A'), 3};
    return p;
}
constexpr uint32_t kTwoEntryRowsBytes = 63 * 6 + 11;

s3m_writer::Song twoSampleSong(const s3m_writer::Pattern& p) {
    s3m_writer::Song song;
    song.orders = {0, 0xFF};
    song.patterns = {p};
    for (int i = 0; i < 2; ++i) {
        s3m_writer::Sample s;
        s.points.assign(200, 10);
        song.samples.push_back(s);
    }
    return song;
}

// Where pattern `p`'s data (after its length word) lies in a written file.
uint32_t patternDataAt(const std::vector<uint8_t>& file, const s3m_writer::Song& song, size_t p) {
    size_t at = 96 + song.orders.size() + 2 * (song.samples.size() + p);
    return uint32_t(file[at] | (file[at + 1] << 8)) * 16 + 2;
}

// How many entries each of the 64 rows of a converted pattern holds.
std::vector<size_t> entriesPerRow(int pattern) {
    std::vector<size_t> counts;
    for (const testing_support::Row& row : patternRowsOf(pattern)) counts.push_back(row.size());
    return counts;
}

std::vector<size_t> expectedEntries(int wholeRows, size_t cutRowEntries) {
    std::vector<size_t> counts(kRows, 0);
    for (int r = 0; r < wholeRows; ++r) counts[size_t(r)] = r == 63 ? 3 : 2;
    if (wholeRows < kRows) counts[size_t(wholeRows)] = cutRowEntries;
    return counts;
}

// The 64 rows are read from after the word, whatever it says, as far as the file goes.
TEST(S3mPatternData, LengthWordRules) {
    struct Case {
        const char* what;
        void (*change)(s3m_writer::Pattern&);
        uint32_t fileEndAfter;   // 0: the whole file; else the file ends this far into the data
        int wholeRows;           // rows kept whole, then the kept entries of the row after
        size_t cutRowEntries;
        uint32_t size;
        const char* warning;
    };
    const char* none = "";
    const char* cut = "the file ends inside pattern 0; 1 pattern is incomplete";
    const Case cases[] = {
        {"a word that counts itself", [](s3m_writer::Pattern&) {}, 0, 64, 0, kTwoEntryRowsBytes, none},
        {"a word that does not count itself", [](s3m_writer::Pattern& p) { p.lengthCountsItself = false; }, 0, 64, 0,
         kTwoEntryRowsBytes, none},
        {"a word of 0xFFFF", [](s3m_writer::Pattern& p) { p.lengthField = 0xFFFF; }, 0, 64, 0, kTwoEntryRowsBytes, none},
        {"a word that stops inside the last row", [](s3m_writer::Pattern& p) { p.announcedBytes = 63 * 6 + 4; }, 0, 64,
         0, kTwoEntryRowsBytes, none},
        {"a word that stops at row 61", [](s3m_writer::Pattern& p) { p.announcedBytes = 61 * 6 + 4; }, 0, 64, 0,
         kTwoEntryRowsBytes, none},
        {"a word that stops before the last row's end", [](s3m_writer::Pattern& p) { p.announcedBytes = kTwoEntryRowsBytes - 1; },
         0, 64, 0, kTwoEntryRowsBytes, none},
        {"a word of 4: inside the first entry", [](s3m_writer::Pattern& p) { p.lengthField = 4; }, 0, 64, 0,
         kTwoEntryRowsBytes, none},
        {"a word of 2: no data", [](s3m_writer::Pattern& p) { p.lengthField = 2; }, 0, 0, 0, 64, none},
        {"a word of 0", [](s3m_writer::Pattern& p) { p.lengthField = 0; }, 0, 0, 0, 64, none},
        {"a parapointer past the end of the file", [](s3m_writer::Pattern& p) { p.parapointerField = 0xFFF0; }, 0, 0, 0,
         64, "the file ends before pattern 0; 1 pattern is incomplete"},
        // 100 bytes: 16 rows, row 16's note and one byte of its volume entry.
        {"the file ends inside the pattern", [](s3m_writer::Pattern&) {}, 100, 16, 1, 16 * 6 + 3 + 48, cut},
        {"the file ends inside the length word", [](s3m_writer::Pattern&) {}, uint32_t(-1), 0, 0, 64,
         "the file ends inside pattern 0; 1 pattern is incomplete"},
    };
    for (const Case& c : cases) {
        ModuleMachine m;
        s3m_writer::Pattern p = twoEntryRows();
        c.change(p);
        s3m_writer::Song song = twoSampleSong(p);
        song.samplesBeforePatterns = true;  // a cut inside the pattern keeps the samples
        std::vector<uint8_t> file = s3m_writer::writeS3m(song);
        if (c.fileEndAfter) file.resize(size_t(patternDataAt(file, song, 0) + c.fileEndAfter));
        ASSERT_EQ(m.load(file, "LEN.S3M"), player::LoadError::None) << c.what;
        EXPECT_EQ(entriesPerRow(0), expectedEntries(c.wholeRows, c.cutRowEntries)) << c.what;
        EXPECT_EQ(currentModule().patterns[0].size, c.size) << c.what;
        // Row 63's speed command on channel 2 and its instrument 2 count only when converted.
        bool lastRowKept = c.wholeRows == 64;
        EXPECT_EQ(currentModule().lastChannel, lastRowKept ? 2 : 1) << c.what;
        EXPECT_EQ(currentModule().instrumentUsed[1], lastRowKept) << c.what;
        EXPECT_EQ(currentModule().instrumentUsed[0], c.wholeRows > 0) << c.what;
        EXPECT_EQ(loadWarning(), c.warning) << c.what;
    }
}

TEST(S3mPatternData, KeptEntriesAreConverted) {
    ModuleMachine m;
    s3m_writer::Pattern p = twoEntryRows();
    p.at(10, 4) = {note(4, 0), 1, 0xFF, command('D'), 0x04};
    p.at(11, 4) = {s3m_writer::kNoNote, 0, 0xFF, command('D'), 0x00};  // recalls 04
    s3m_writer::Song song = twoSampleSong(p);
    song.samplesBeforePatterns = true;
    std::vector<uint8_t> file = s3m_writer::writeS3m(song);
    // The file ends after rows 0..29, rows 10 and 11 with their third entries.
    file.resize(patternDataAt(file, song, 0) + 30 * 6 + 5 + 3);
    ASSERT_EQ(m.load(file, "CUT.S3M"), player::LoadError::None);
    auto rows = patternRowsOf(0);
    EXPECT_EQ(entryAt(rows, 0, 0).note, 96);
    EXPECT_EQ(entryAt(rows, 0, 0).instrument, 0);
    EXPECT_EQ(entryAt(rows, 11, 4).effect, 0x0A);
    EXPECT_EQ(entryAt(rows, 11, 4).parameter, 0x04);
    EXPECT_EQ(entryAt(rows, 29, 1).volume, 20);
    EXPECT_EQ(entryAt(rows, 30, 0).channel, -1) << "row 30 is past the file's end";
    EXPECT_EQ(currentModule().lastChannel, 4);
}

// The source size is the file's bytes after the word up to what 64 rows can take; the
// pattern total counts the word's own view of each pattern, clipped to the file.
TEST(S3mPatternData, SourceSizesInTheLoadRecords) {
    ModuleMachine m;
    s3m_writer::Song song = twoSampleSong(twoEntryRows());
    song.patterns.push_back({});
    song.patterns[1].packed = std::vector<uint8_t>(64, 0);
    song.patterns[1].lengthCountsItself = false;
    song.orders = {0, 1, 0xFF};
    std::vector<uint8_t> file = s3m_writer::writeS3m(song);
    uint32_t second = patternDataAt(file, song, 1);
    ASSERT_EQ(m.load(file, "REC.S3M"), player::LoadError::None);
    const LoadContext& c = loadContext();
    EXPECT_EQ(c.largestSourcePattern, std::min<uint32_t>(uint32_t(file.size()) - patternDataAt(file, song, 0), 12352));
    EXPECT_EQ(c.sourcePatternTotal, (2 + kTwoEntryRowsBytes + 2) + (2 + 64));
    EXPECT_LT(file.size() - second, 12352u) << "the second pattern's source reaches to the end of the file";
    EXPECT_TRUE(patternIsEmpty(1));
}

// Garbage where patterns should be: every load succeeds with 64-row patterns that fit their
// work buffer, whatever the bytes and length words.
TEST(S3mPatternData, GarbagePatternsLoadAsSixtyFourRows) {
    std::mt19937 random(7);
    for (int round = 0; round < 40; ++round) {
        s3m_writer::Song song = twoSampleSong(twoEntryRows());
        song.channelSettings.fill(0);
        song.patterns.resize(3);
        for (s3m_writer::Pattern& p : song.patterns) {
            std::vector<uint8_t> bytes(random() % 3000);
            // Mostly row ends and small flags, so that rows end now and then.
            for (uint8_t& b : bytes) b = random() % 4 == 0 ? 0 : uint8_t(random());
            p.packed = bytes;
            if (random() % 2) p.lengthField = uint16_t(random());
        }
        song.orders = {0, 1, 2, 0xFF};
        song.samplesBeforePatterns = true;  // a cut through the patterns leaves something to play
        std::vector<uint8_t> file = s3m_writer::writeS3m(song);
        if (random() % 3 == 0) file.resize(file.size() - random() % (file.size() / 2));
        ModuleMachine m;
        ASSERT_EQ(m.load(file, "JUNK.S3M"), player::LoadError::None) << round;
        EXPECT_EQ(testing_support::checkUsableModule(), "") << round;
        for (int p = 0; p < 3; ++p) {
            const PatternSlot& slot = currentModule().patterns[size_t(p)];
            EXPECT_EQ(testing_support::patternRows(slot), 64u) << round << " " << p;
            EXPECT_LE(slot.size, loadContext().largestSourcePattern + kWorkSlack) << round << " " << p;
        }
    }
}

// Channels whose setting is 255 are unused: their entries are dropped, commands too, and they
// do not raise the last channel. Settings with bit 7 set below 255 mark channels disabled in
// the format, but players differ on them (one mutes them, one plays them), so they play.
TEST(S3mPatternData, EntriesOfUnusedChannelsAreDropped) {
    ModuleMachine m;
    s3m_writer::Pattern p;
    p.at(0, 0) = {note(4, 0), 1, 0xFF, 0, 0};
    p.at(0, 9) = {note(4, 0), 1, 40, command('C'), 0x00};  // a break that would end the pattern
    p.at(1, 12) = {note(4, 0), 2, 0xFF, command('A'), 0x02};
    p.at(2, 5) = {note(4, 0), 1, 0xFF, 0, 0};
    p.at(3, 13) = {note(5, 0), 1, 0xFF, 0, 0};
    s3m_writer::Song song = twoSampleSong(p);
    song.channelSettings[5] = 255;
    song.channelSettings[13] = 0x80 | 3;  // disabled L4
    ASSERT_EQ(m.load(s3m_writer::writeS3m(song), "UNUSED.S3M"), player::LoadError::None);
    auto rows = patternRowsOf(0);
    ASSERT_EQ(rows.size(), 64u);
    EXPECT_EQ(rows[0].size(), 1u);
    EXPECT_EQ(entryAt(rows, 0, 0).note, 96);
    EXPECT_TRUE(rows[1].empty());
    EXPECT_TRUE(rows[2].empty());
    EXPECT_EQ(entryAt(rows, 3, 13).note, 120);
    EXPECT_FALSE(currentModule().instrumentUsed[1]) << "instrument 2 only on an unused channel";
    // Channels 0..4, 6, 7 and 13 are in use: eight, so the last channel is 7.
    EXPECT_EQ(currentModule().lastChannel, 7);
    EXPECT_EQ(currentModule().patterns[0].size, 64u + 3 + 3);
}

}  // namespace
