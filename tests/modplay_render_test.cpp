// modplay -o as other players render: the WAV starts at the frame where the song's first row
// sounds and ends where the song ends, with ticks of whole frames as trackers count them.
#include "command_run.h"
#include "module_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Wav {
    uint32_t rate = 0;
    uint16_t channels = 0;
    std::vector<int16_t> samples;
    size_t frames() const { return channels ? samples.size() / channels : 0; }
};

Wav readWav(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Wav w;
    if (b.size() < 44) return w;
    w.channels = uint16_t(b[22] | b[23] << 8);
    w.rate = uint32_t(b[24] | b[25] << 8 | b[26] << 16 | uint32_t(b[27]) << 24);
    for (size_t i = 44; i + 1 < b.size(); i += 2) w.samples.push_back(int16_t(b[i] | b[i + 1] << 8));
    return w;
}

// A square wave played from row 0 on every row, in one pattern of `rows` rows that the song
// plays once.
xm_writer::Song squareSong(uint16_t rows, uint16_t speed, uint16_t tempo) {
    xm_writer::Song s;
    s.channels = 2;
    s.speed = speed;
    s.tempo = tempo;
    s.orders = {0};
    xm_writer::Pattern p;
    p.rows = rows;
    p.at(0, 0, 2) = {49, 1, 0, 0, 0};
    s.patterns.push_back(p);
    xm_writer::Instrument i;
    xm_writer::Sample square;
    for (int k = 0; k < 64; ++k) square.points.push_back(k < 32 ? 100 : -100);
    square.loopType = 1;
    square.loopLength = 64;
    i.samples.push_back(square);
    s.instruments.push_back(i);
    return s;
}

TEST(ModplayRender, StartsAtTheFirstRowAndLastsTheSong) {
    const struct {
        uint16_t rows, speed, tempo;
    } cases[] = {{16, 6, 125}, {32, 3, 122}, {8, 31, 32}};
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "speed " << k.speed << ", tempo " << k.tempo);
        testing_support::ModuleMachine m;
        m.put("square.xm", xm_writer::writeXm(squareSong(k.rows, k.speed, k.tempo)));
        const std::filesystem::path out = m.folder / "square.wav";
        std::string command = std::string(SKV_BIN_DIR) + "/modplay -o " + out.string() + " --force " +
                              (m.folder / "square.xm").string() + " 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0);
        Wav w = readWav(out);
        ASSERT_EQ(w.rate, 44100u);
        ASSERT_EQ(w.channels, 2);
        ASSERT_GT(w.frames(), 16u);
        // The note sounds from the first block on: no lead-in of silence.
        int firstLoud = -1;
        for (size_t f = 0; f < 16 && firstLoud < 0; ++f)
            if (std::abs(w.samples[2 * f]) > 100) firstLoud = int(f);
        EXPECT_GE(firstLoud, 0);
        // Every row lasts speed ticks of rate x 2.5 / tempo frames, cut to whole frames as
        // trackers do; the end falls on a block.
        const double want = double(k.rows) * k.speed * std::floor(44100 * 2.5 / k.tempo);
        EXPECT_NEAR(double(w.frames()), want, 16 + 2);
    }
}

}  // namespace

namespace {

// The length from the sequencer's run alone (--info) is the length of the render.
TEST(ModplayRender, TheDryRunLengthIsTheRenderedLength) {
    const struct {
        uint16_t rows, speed, tempo;
    } cases[] = {{16, 6, 125}, {32, 3, 122}, {8, 31, 32}, {64, 2, 255}};
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "speed " << k.speed << ", tempo " << k.tempo);
        testing_support::ModuleMachine m;
        xm_writer::Song song = squareSong(k.rows, k.speed, k.tempo);
        song.orders = {0, 0};  // the pattern twice
        m.put("square.xm", xm_writer::writeXm(song));
        const std::string file = (m.folder / "square.xm").string();
        const std::filesystem::path out = m.folder / "square.wav";
        std::string render = std::string(SKV_BIN_DIR) + "/modplay -o " + out.string() + " " + file + " 2>&1";
        ASSERT_EQ(std::system(render.c_str()), 0);
        const double rendered = double(readWav(out).frames()) / 44100;
        std::string info = std::string(SKV_BIN_DIR) + "/modplay --info " + file;
        const testing_support::CommandRun described = testing_support::runCommand(info);
        ASSERT_EQ(described.exitCode, 0);
        const std::string& text = described.output;
        const size_t at = text.find("Duration: ");
        ASSERT_NE(at, std::string::npos) << text;
        const size_t open = text.find('(', at);
        ASSERT_NE(open, std::string::npos) << text;
        const double measured = std::atof(text.c_str() + open + 1);
        // The render ends on the card's block of 16 frames; --info gives milliseconds.
        const double tolerance = 17.0 / 44100 + 0.0005;
        EXPECT_NEAR(measured, rendered, tolerance) << text.substr(at);
        EXPECT_NEAR(measured, 2.0 * k.rows * k.speed * std::floor(44100 * 2.5 / k.tempo) / 44100, tolerance);
    }
}

}  // namespace

namespace {

// Renders `song` with modplay and the given options; the WAV's samples (empty on failure).
Wav renderWith(testing_support::ModuleMachine& m, const xm_writer::Song& song, const std::string& options) {
    m.put("song.xm", xm_writer::writeXm(song));
    const std::filesystem::path out = m.folder / "song.wav";
    std::filesystem::remove(out);
    std::string command = std::string(SKV_BIN_DIR) + "/modplay --force -o " + out.string() + " " + options + " " +
                          (m.folder / "song.xm").string() + " 2>&1";
    if (std::system(command.c_str()) != 0) return {};
    return readWav(out);
}

// Sign changes of the left side over the first `frames` frames: twice the note's frequency.
int signChanges(const Wav& w, size_t frames) {
    int changes = 0;
    for (size_t f = 1; f < std::min(frames, w.frames()); ++f)
        changes += (w.samples[2 * f] < 0) != (w.samples[2 * f - 2] < 0);
    return changes;
}

// Two orders of 16 rows: the square wave at C-4 in the first, an octave up in the second.
xm_writer::Song twoOrderSong() {
    xm_writer::Song s = squareSong(16, 3, 125);
    xm_writer::Pattern up = s.patterns[0];
    up.at(0, 0, 2).note = 61;
    s.patterns.push_back(up);
    s.orders = {0, 1};
    return s;
}

TEST(ModplayRender, StartAndSeekBeginAtTheRow) {
    testing_support::ModuleMachine m;
    const xm_writer::Song song = twoOrderSong();
    const Wav full = renderWith(m, song, "");
    ASSERT_GT(full.frames(), 0u);
    const double tick = std::floor(44100 * 2.5 / 125) / 44100, row = 3 * tick, order1 = 16 * row;
    const Wav start = renderWith(m, song, "--start 1");
    ASSERT_GT(start.frames(), 4096u);
    // The second order only: half the length, the note an octave up from its first frame.
    EXPECT_NEAR(double(start.frames()), double(full.frames()) - order1 * 44100, 16 + 2);
    EXPECT_NEAR(double(signChanges(start, 4096)) / signChanges(full, 4096), 2.0, 0.1);
    // Where the whole render reaches the second order the two are the same, its ticks on the
    // same frames, past the first blocks (where the whole render's voice ramps from the note
    // before and the smoothing starts from its last values).
    size_t offset = 0;
    for (size_t f = size_t(order1 * 44100) / 16 * 16 - 32; f <= size_t(order1 * 44100) + 32; f += 16)
        if (std::equal(start.samples.begin() + 2 * 64, start.samples.end(), full.samples.begin() + 2 * (f + 64)))
            offset = f;
    EXPECT_NEAR(double(offset), order1 * 44100, 16);
    const struct {
        std::string options;
        size_t frames;  // 0: as --start 1
    } cases[] = {
        {"--seek " + std::to_string(order1 - 0.001), 0},           // the row at the time
        {"--seek " + std::to_string(order1 - row + 0.001), 0},     // the next row after a time within one
        {"--start 1 --seconds 0.05", size_t(std::lround(0.05 * 44100))},
        {"--seek 0", full.frames()},
        {"--start 0", full.frames()},  // the plain start, block for block
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.options);
        const Wav w = renderWith(m, song, k.options);
        if (k.frames == 0) {
            EXPECT_EQ(w.samples, start.samples);
        } else {
            EXPECT_NEAR(double(w.frames()), double(k.frames), 16);
            const Wav& from = k.frames == full.frames() ? full : start;
            EXPECT_TRUE(std::equal(w.samples.begin(), w.samples.end(), from.samples.begin()));
        }
    }
}

// The square in channel 1 and a lower one in channel 2, from the first row.
xm_writer::Song twoChannelSong(bool first, bool second) {
    xm_writer::Song s = squareSong(16, 3, 125);
    s.patterns[0].at(0, 1, 2) = {37, 1, 0, 0, 0};
    if (!first) s.patterns[0].at(0, 0, 2) = {};
    if (!second) s.patterns[0].at(0, 1, 2) = {};
    return s;
}

// A muted channel is left out of the mix, as if its notes were not in the song.
TEST(ModplayRender, MutedChannelsAreLeftOut) {
    testing_support::ModuleMachine m;
    const Wav onlyFirst = renderWith(m, twoChannelSong(true, false), "");
    const Wav onlySecond = renderWith(m, twoChannelSong(false, true), "");
    const Wav none = renderWith(m, twoChannelSong(false, false), "");
    ASSERT_GT(onlyFirst.frames(), 0u);
    ASSERT_NE(onlyFirst.samples, onlySecond.samples);
    const struct {
        const char* options;
        const Wav& same;
    } cases[] = {
        {"--mute 2", onlyFirst}, {"--solo 1", onlyFirst},   {"--mute 1", onlySecond},
        {"--solo 1-2 --mute 1", onlySecond}, {"--mute 1,2", none}, {"--solo 3", none},
    };
    const xm_writer::Song both = twoChannelSong(true, true);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.options);
        EXPECT_EQ(renderWith(m, both, k.options).samples, k.same.samples);
    }
}

}  // namespace
