// Effect memories are the channel's own, as the trackers keep them: what one channel's effects
// set is never recalled by another. Played from files loaded by their loaders.
#include "loaded_song.h"

#include <string>
#include <vector>

namespace {

using namespace testing_support;

constexpr int kPoints = 0x4000;

// Bytes into its sample at which the channel's voice starts (the row tick sets it; nothing is
// mixed here).
uint32_t sampleOffsetOf(int c) {
    const playback::Channel& ch = channel(c);
    const player::Sample& s = player::currentModule().samples[size_t(ch.playingSample >> 1)];
    return ch.position - s.dataStart;
}

struct Cell {
    int row, channel;
    bool note;       // C-4 of sample 1, else no note
    char effect;     // as the tracker shows it: '9' (MOD, XM), 'O', 'D' (S3M); 0 none
    uint8_t parameter;
};

std::vector<uint8_t> modFile(const std::vector<Cell>& cells) {
    mod_writer::Song song;
    mod_writer::Pattern p;
    for (const Cell& c : cells)
        p.at(c.row, c.channel, 4) = {uint16_t(c.note ? 428 : 0), uint8_t(c.note ? 1 : 0),
                                     uint8_t(c.effect ? c.effect - '0' : 0), c.parameter};
    song.patterns = {p};
    mod_writer::Sample s;
    s.points = signedRamp(kPoints);
    song.samples = {s};
    return mod_writer::writeMod(song);
}

std::vector<uint8_t> xmFile(const std::vector<Cell>& cells) {
    xm_writer::Song song;
    xm_writer::Pattern p;
    for (const Cell& c : cells) {
        xm_writer::Cell& x = p.at(c.row, c.channel, 4);
        x.note = c.note ? 49 : 0;
        x.instrument = c.note ? 1 : 0;
        x.effect = uint8_t(c.effect ? c.effect - '0' : 0);
        x.parameter = c.parameter;
    }
    song.patterns = {p};
    xm_writer::Instrument ins;
    xm_writer::Sample s;
    for (int i = 0; i < kPoints; ++i) s.points.push_back(int16_t(int8_t(i)));
    ins.samples = {s};
    song.instruments = {ins};
    return xm_writer::writeXm(song);
}

std::vector<uint8_t> s3mFile(const std::vector<Cell>& cells) {
    using namespace s3m_writer;
    Song song;
    Pattern p;
    for (const Cell& c : cells)
        p.at(c.row, c.channel) = {c.note ? note(4, 0) : kNoNote, uint8_t(c.note ? 1 : 0), kNoVolume,
                                  uint8_t(c.effect ? command(c.effect) : 0), c.parameter};
    song.patterns = {p};
    Sample s;
    for (int i = 0; i < kPoints; ++i) s.points.push_back(int16_t(int8_t(i)));
    song.samples = {s};
    return writeS3m(song);
}

// A sample offset of 0 recalls the channel's own memory: a 9xx on another channel in between
// does not leak into it. Scream Tracker 3 keeps one memory for all of a channel's effects, so
// there another effect of the same channel in between is what O00 recalls.
TEST(ChannelMemory, SampleOffsetZeroRecallsTheChannelsOwn) {
    struct Case {
        std::string name;
        std::vector<uint8_t> file;
        uint32_t want;  // channel 0's offset on row 2
    };
    const std::vector<Cell> modXm = {
        {0, 0, true, '9', 0x02}, {0, 1, true, '9', 0x05}, {1, 1, true, '9', 0x07}, {2, 0, true, '9', 0x00}};
    const std::vector<Cell> s3m = {
        {0, 0, true, 'O', 0x02}, {0, 1, true, 'O', 0x05}, {1, 0, false, 'D', 0x03}, {2, 0, true, 'O', 0x00}};
    const Case cases[] = {
        {"OFFSET.MOD", modFile(modXm), 0x200},
        {"OFFSET.XM", xmFile(modXm), 0x200},
        {"OFFSET.S3M", s3mFile(s3m), 0x300},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ModuleMachine m;
        ASSERT_EQ(m.load(k.file, k.name), player::LoadError::None);
        startLoaded(m);
        ticks(6);  // row 0, on the sixth tick at speed 6
        EXPECT_EQ(sampleOffsetOf(0), 0x200u);
        EXPECT_EQ(sampleOffsetOf(1), 0x500u);
        ticks(12);  // rows 1 and 2
        EXPECT_EQ(sampleOffsetOf(0), k.want);
    }
}

// A global volume slide is each channel's own, as FastTracker 2 runs it: two channels sliding
// on one row both move the song's global volume, each by its own amount.
TEST(ChannelMemory, GlobalVolumeSlidesOfTwoChannelsAddUp) {
    xm_writer::Song song;
    xm_writer::Pattern p;
    p.at(0, 0, 4) = {49, 1, 0, 0, 0};
    p.at(0, 1, 4) = {0, 0, 0, 0x11, 0x04};  // H04: down 4 a tick
    p.at(0, 2, 4) = {0, 0, 0, 0x11, 0x03};
    p.at(1, 1, 4) = {0, 0, 0, 0x11, 0x10};  // up 1 a tick, and the other channel's slide is over
    song.patterns = {p};
    xm_writer::Instrument ins;
    xm_writer::Sample s;
    s.points.assign(100, 50);
    ins.samples = {s};
    song.instruments = {ins};
    ModuleMachine m;
    ASSERT_EQ(m.load(xm_writer::writeXm(song), "SLIDES.XM"), player::LoadError::None);
    startLoaded(m);
    ticks(6);  // row 0
    EXPECT_EQ(playback::playerState().song.globalVolume, 64);
    ticks(5);
    EXPECT_EQ(playback::playerState().song.globalVolume, 64 - 5 * (4 + 3));
    ticks(6);  // row 1 and its five effect ticks
    EXPECT_EQ(playback::playerState().song.globalVolume, 64 - 5 * (4 + 3) + 5);
}

}  // namespace
