// An XM ping-pong loop played on the virtual card: the voice runs through the loop forward,
// then backward, and so on, whether the sample was 8- or 16-bit in the file.
//
// Stereo 16-bit output at 8000 Hz (exact on the 16-bit card), amplification 31, master volume
// 64, no interpolation, two channels: entry[v][s] = s x v x 4. The sample's panning 128 is
// the centre, so a voice at volume 64 plays at 32 on each side: s x 128. Speed 6, tempo 125:
// a tick is 80 sub-steps, row 0 plays on tick 6 (sub-step 480), i.e. from frame 958. Note
// C-4 with linear frequencies plays at 8363 Hz: the step is 1 + 363 / 8000 (the kernels' 16
// fraction bits and the residue carried after each pass of the voices), so the j-th frame of
// the voice reads point j x 8363 / 8000 of the unrolled data, within a few thousandths of a
// point (the residue not carried yet) where that lies just by a whole point.
#include "card_render.h"

#include <gtest/gtest.h>

namespace {

constexpr uint16_t kRate = 8000;
constexpr int kFirstFrame = 958;
constexpr int kC4Rate = 8363;
constexpr double kNotCarried = 0.005;  // points: the residue of at most a pass, and more

using testing_support::Frame;

// The song's frames over `seconds` of virtual time, from the first frame the player mixed.
std::vector<Frame> render(const std::vector<uint8_t>& file, double seconds) {
    return testing_support::renderOnCard("PINGPONG.XM", file, kRate, seconds).frames;
}

// A ramp of 50 points, 20, 22 ... 118, whose last 40 points loop ping-pong: one pass of the
// unrolled loop is 80 points, a triangle between 40 and 118.
constexpr int kPoints = 50, kLoopStart = 10, kLoopPoints = 40;
int rampPoint(int i) { return 20 + 2 * i; }

// The point played at unrolled position q: forward to the loop's last point, then that point
// again and back down to the first, and round again.
int pingPongPoint(int q) {
    if (q < kLoopStart) return rampPoint(q);
    int t = (q - kLoopStart) % (2 * kLoopPoints);
    return rampPoint(t < kLoopPoints ? kLoopStart + t : kLoopStart + 2 * kLoopPoints - 1 - t);
}

xm_writer::Song rampSong(bool sixteenBit) {
    xm_writer::Song song;
    song.channels = 2;
    song.orders = {0};
    xm_writer::Pattern p;
    p.at(0, 0, 2) = {49, 1, 0, 0, 0};
    song.patterns.push_back(p);
    xm_writer::Instrument ins;
    xm_writer::Sample s;
    uint32_t bytes = sixteenBit ? 2 : 1;
    // 16-bit points carry the ramp in their upper byte, which is what loading keeps.
    for (int i = 0; i < kPoints; ++i) s.points.push_back(int16_t(sixteenBit ? rampPoint(i) * 256 + 77 : rampPoint(i)));
    s.sixteenBit = sixteenBit;
    s.loopType = 2;
    s.loopStart = kLoopStart * bytes;
    s.loopLength = kLoopPoints * bytes;
    ins.samples.push_back(s);
    song.instruments.push_back(ins);
    return song;
}

TEST(XmPingPongRender, TheLoopPlaysForwardThenBackward) {
    for (bool sixteenBit : {false, true}) {
        SCOPED_TRACE(sixteenBit ? "16-bit" : "8-bit");
        std::vector<Frame> got = render(xm_writer::writeXm(rampSong(sixteenBit)), 0.5);
        // Past a dozen passes of the loop; the song's next note comes a row later.
        const int last = kFirstFrame + 1000;
        ASSERT_GE(got.size(), size_t(last));
        for (int f = 0; f < kFirstFrame; ++f) ASSERT_EQ(got[size_t(f)].left, 0) << "before the note, frame " << f;
        int highest = 0, lowest = 1 << 30, turns = 0, previous = 0, rising = 1;
        for (int f = kFirstFrame; f < last; ++f) {
            int j = f - kFirstFrame;
            const double q = double(j) * kC4Rate / kRate;
            int want = pingPongPoint(int(q - kNotCarried)) * 128;
            if (got[size_t(f)].left != want) want = pingPongPoint(int(q + kNotCarried)) * 128;
            ASSERT_EQ(got[size_t(f)].left, want) << "frame " << f;
            ASSERT_EQ(got[size_t(f)].right, want) << "frame " << f;
            // The shape itself, whatever the arithmetic above: a triangle between the loop's
            // first and last points once the voice is in the loop.
            int v = got[size_t(f)].left / 128;
            if (j > 0 && (v - previous) * rising < 0) {
                ++turns;
                rising = -rising;
            }
            previous = v;
            if (j > 20) {
                highest = std::max(highest, v);
                lowest = std::min(lowest, v);
            }
        }
        EXPECT_EQ(highest, rampPoint(kPoints - 1));
        EXPECT_EQ(lowest, rampPoint(kLoopStart));
        EXPECT_GE(turns, 2 * 1000 / 80 - 1);
    }
}

}  // namespace
