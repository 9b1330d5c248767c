// ProTracker's instrument number without a note, played on the virtual card: the new sample's
// volume at once, its loop when the playing sample reaches its end, the end of the voice when
// it has no loop; the MODs of other trackers keep the playing sample.
//
// Stereo 16-bit at 8000 Hz, amplification 31: entry[v][s] = trunc(s x v x 8 / C) for C channels.
// Channel 0 is left: left volume v x 48 / 64. Period 428 plays at 8287 Hz, 1.0359 bytes a
// frame. Speed 6, tempo 125: 160 frames a tick, row r from frame 944 + 960 r. Every sample is
// made of constant stretches, so a frame tells which stretch it plays.
#include "card_render.h"
#include "format_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testing_support::Frame;

mod_writer::Sample stretches(int first, int second, bool loop, uint8_t volume = 64) {
    mod_writer::Sample s;
    s.points.assign(800, int8_t(first));
    s.points.resize(1600, int8_t(second));
    s.volume = volume;
    if (loop) {
        s.loopStartWords = 400;
        s.loopLengthWords = 400;
    }
    return s;
}

// Samples 1 .. 4: A loops its second stretch (80), B its second (-80), C plays once (40 after
// two zero bytes, as ProTracker keeps them), D loops its second stretch (20) at volume 32.
std::vector<mod_writer::Sample> samples() {
    mod_writer::Sample c = stretches(40, 40, false);
    c.points[0] = c.points[1] = 0;
    return {stretches(100, 80, true), stretches(-100, -80, true), c, stretches(30, 20, true, 32)};
}

struct Stretch {
    int from, to;    // frames
    int value;       // the sample value they play
    int volume = 64; // at this channel volume
};

struct SwapCase {
    std::string name;
    std::string signature;
    int channels;
    uint8_t first;           // sample of the note on row 0
    int row;                 // the row of the instrument without a note
    uint8_t sample;
    std::vector<Stretch> want;
};

// A's loop passes end near frames 2489, 3261 and 4033; C's one play ends near 2489.
const SwapCase kCases[] = {
    {"a looped sample takes over at the end of the loop", "M.K.", 4, 1, 2, 2,
     {{2000, 3250, 80}, {3300, 4800, -80}}},
    {"a sample without a loop ends the voice there", "M.K.", 4, 1, 2, 3, {{2000, 3250, 80}, {3300, 4800, 0}}},
    {"its volume at once, its loop at the loop's end", "M.K.", 4, 1, 2, 4,
     {{2000, 2860, 80}, {2880, 3250, 80, 32}, {3300, 4800, 20, 32}}},
    {"a sample played once lets the new loop in at its end", "M.K.", 4, 3, 1, 1,
     {{1000, 2480, 40}, {2520, 4800, 80}}},
    {"a voice that has ended stays silent", "M.K.", 4, 3, 4, 1, {{2520, 4780, 0}, {4800, 6000, 0}}},
    {"the 15-sample files of the Soundtrackers", "", 4, 1, 2, 2, {{2000, 3250, 80}, {3300, 4800, -80}}},
    {"a FastTracker MOD keeps the playing sample", "6CHN", 6, 1, 2, 2, {{2000, 3250, 80}, {3300, 4800, 80}}},
    {"a StarTrekker MOD keeps the playing sample", "FLT4", 4, 1, 2, 2, {{2000, 3250, 80}, {3300, 4800, 80}}},
};

TEST(ModSampleSwap, InstrumentWithoutANote) {
    const testing_support::MachineMemory memories[] = {{16384, 0}, {0, 4096}, {0, 0}};  // XMS, EMS, conventional
    for (const SwapCase& k : kCases) {
        mod_writer::Song song;
        song.signature = k.signature;
        song.channels = k.channels;
        mod_writer::Pattern p;
        p.at(0, 0, k.channels) = {428, k.first, 0, 0};
        p.at(k.row, 0, k.channels) = {0, k.sample, 0, 0};
        song.patterns = {p};
        song.samples = samples();
        if (k.signature.empty()) song.samples.resize(4);
        for (const testing_support::MachineMemory& memory : memories) {
            SCOPED_TRACE(k.name + ", " + (memory.xmsKilobytes ? "XMS" : memory.emsKilobytes ? "EMS" : "conventional"));
            std::vector<Frame> got =
                testing_support::renderOnCard("SWAP.MOD", mod_writer::writeMod(song), 8000, 1.0, memory).frames;
            for (const Stretch& s : k.want) {
                ASSERT_GE(got.size(), size_t(s.to));
                const int left = s.value * (s.volume * 48 >> 6) * 8 / k.channels;
                const int right = s.value * (s.volume * 16 >> 6) * 8 / k.channels;
                for (int f = s.from; f < s.to; ++f) {
                    ASSERT_EQ(got[size_t(f)].left, left) << "frame " << f;
                    ASSERT_EQ(got[size_t(f)].right, right) << "frame " << f;
                }
            }
        }
    }
}

}  // namespace
