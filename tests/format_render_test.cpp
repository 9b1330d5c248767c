// One song of each format loaded from its file and played on the virtual card, its output
// checked frame by frame against values worked out by hand from the formats' rules.
//
// Common ground: stereo 16-bit output at 8000 Hz (exact on the 16-bit card: 256000000 / 8000
// is a whole time constant), amplification 31, master volume 64, no interpolation, no
// smoothing. The volume table gives entry[v][s] = s x v x 8 / C for C channels. A tick is
// trunc(8000 x 5 / (tempo x 4)) sub-steps of two frames; a row played on sub-step n takes effect
// on the first frame of that sub-step, frame 2 x (n - 1). A voice at frequency f has the
// step f / 8000 in 32 fraction bits, rounded: the kernels move it by the step's upper 16
// fraction bits a frame, and before each tick the lower 16 bits of the frames since are
// carried in whole 65536ths (byteAt).
#include "card_render.h"
#include "format_files.h"
#include "platform/machine/sound_blaster.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using testing_support::ModuleMachine;

constexpr uint16_t kRate = 8000;

using testing_support::Frame;

// Plays `file` for `seconds` of virtual time and returns the song's frames, from the first
// frame the player mixed on.
std::vector<Frame> render(const std::string& name, const std::vector<uint8_t>& bytes, double seconds) {
    testing_support::CardRendering r = testing_support::renderOnCard(name, bytes, kRate, seconds);
    EXPECT_EQ(r.mixingRate, kRate);
    return std::move(r.frames);
}

int8_t pattern(int i) { return int8_t((i * 7) % 251 - 125); }

// Byte read on the j-th frame of a voice at `hertz` that started on a tick, ticks being
// `tickFrames` frames long.
int byteAt(int j, int hertz, int tickFrames) {
    const uint64_t step = ((uint64_t(hertz) << 32) + kRate / 2) / kRate;  // 32.32
    const uint64_t carried = (uint64_t(j / tickFrames) * uint64_t(tickFrames) * (step & 0xFFFF)) >> 16;
    return int((uint64_t(j) * (step >> 16) + carried) >> 16);
}

// Frames [from, to) checked against `expected`.
void expectFrames(const std::vector<Frame>& got, int from, int to, const std::function<Frame(int)>& expected,
                  const char* what) {
    ASSERT_GE(got.size(), size_t(to)) << what;
    for (int f = from; f < to; ++f) {
        Frame want = expected(f);
        ASSERT_EQ(got[size_t(f)].left, want.left) << what << ", left, frame " << f;
        ASSERT_EQ(got[size_t(f)].right, want.right) << what << ", right, frame " << f;
    }
}

// MOD, "M.K.", 4 channels (entry = 2 x s x v). Channel 0 is left: left volume 48, right 16 of
// 64. Period 428 is note 48, which plays at the C4 speed 8287 (finetune 0). Speed 6, tempo 125: 80 sub-steps a tick; row 0 on tick 6 (sub-step
// 480, frame 958) sets speed 1, row 1 on sub-step 560 (frame 1118) sets volume 32: left 24,
// right 8.
TEST(FormatRender, ModPeriodsPanningAndVolume) {
    mod_writer::Song song;
    mod_writer::Pattern p;
    p.at(0, 0, 4) = {428, 1, 0xF, 0x01};
    p.at(1, 0, 4) = {0, 0, 0xC, 0x20};
    song.patterns = {p};
    mod_writer::Sample s;
    for (int i = 0; i < 4000; ++i) s.points.push_back(pattern(i));
    song.samples = {s};
    std::vector<Frame> got = render("RENDER.MOD", mod_writer::writeMod(song), 1.0);
    auto voice = [](int f, int start, int left, int right) {
        int b = pattern(byteAt(f - start, 8287, 160));
        return Frame{2 * b * left, 2 * b * right};
    };
    expectFrames(got, 0, 958, [](int) { return Frame{}; }, "before the first row");
    expectFrames(got, 958, 1118, [&](int f) { return voice(f, 958, 48, 16); }, "volume 64");
    expectFrames(got, 1118, 2000, [&](int f) { return voice(f, 958, 24, 8); }, "volume 32");
}

// S3M, 3 channels used (entry = trunc(s x v x 8 / 3)), global volume 32 in the header, speed
// 1: rows on sub-steps 80, 160, 240 (frames 158, 318, 478). Folded periods: sample 1 has C4
// speed 8363, so note 48 has period 1712 and frequency 14317456 / 1712 = 8363;
// sample 2 has 16726: period 856, frequency 16726 (step 2.09). Channel 0 (L1)
// plays sample 1 at volume 64 x latch 32 / 64 = 32: left 24, right 8. Row 1 sets the global
// volume to 64, which the playing note does not hear (its latch stays 32); channel 2 (L2)
// starts on row 2 with the new latch: volume 64, left 48, right 16. The data is unsigned in the
// file.
TEST(FormatRender, S3mFoldedPeriodsAndGlobalVolumeLatch) {
    using namespace s3m_writer;
    Song song;
    song.globalVolume = 32;
    song.speed = 1;
    song.orders = {0, 0xFF};
    Pattern p;
    p.at(0, 0) = {note(4, 0), 1, kNoVolume, 0, 0};
    p.at(1, 1) = {kNoNote, 0, kNoVolume, command('V'), 0x40};
    p.at(2, 2) = {note(4, 0), 2, kNoVolume, 0, 0};
    song.patterns = {p};
    Sample a, b;
    for (int i = 0; i < 4000; ++i) a.points.push_back(pattern(i));
    b.points = a.points;
    b.c2Speed = 16726;
    song.samples = {a, b};
    song.channelSettings.fill(255);
    song.channelSettings[0] = 0;
    song.channelSettings[1] = 8;
    song.channelSettings[2] = 1;
    std::vector<Frame> got = render("RENDER.S3M", writeS3m(song), 1.0);
    auto entry = [](int s, int v) { return s * v * 8 / 3; };
    auto first = [&](int f) {
        int s = pattern(byteAt(f - 158, 8363, 160));
        return Frame{entry(s, 24), entry(s, 8)};
    };
    auto both = [&](int f) {
        Frame a = first(f);
        int j = f - 478;
        int s = pattern(byteAt(j, 16726, 160));
        return Frame{a.left + entry(s, 48), a.right + entry(s, 16)};
    };
    expectFrames(got, 0, 158, [](int) { return Frame{}; }, "before the first row");
    expectFrames(got, 158, 478, first, "latched at 32");
    expectFrames(got, 478, 1500, both, "second note latched at 64");
}

// MTM, 3 channels (entry = trunc(s x v x 8 / 3)); channels 0 and 2 name the same track, a
// note 24 (note index 48) of sample 1, with pan positions 0 (left) and 15 (right). Sample 1
// is 16-bit: its points are s x 256 + 77 with s the expected byte. C4 speed 8287;
// speed 6: the row plays on sub-step 480, frame 958.
TEST(FormatRender, MtmSharedTrackAndSixteenBitSample) {
    using namespace mtm_writer;
    Song song;
    song.channels = 3;
    song.panPositions.fill(0);
    song.panPositions[2] = 15;
    Track t{};
    t[0] = {24, 1, 0, 0};
    song.tracks = {t};
    song.sequences = {{1, 0, 1}};
    Sample s;
    s.sixteenBit = true;
    for (int i = 0; i < 4000; ++i) s.points.push_back(int16_t(pattern(i) * 256 + 77));
    song.samples = {s};
    std::vector<Frame> got = render("RENDER.MTM", writeMtm(song), 1.0);
    auto entry = [](int s, int v) { return s * v * 8 / 3; };
    auto voices = [&](int f) {
        int b = pattern(byteAt(f - 958, 8287, 160));
        return Frame{entry(b, 48) + entry(b, 16), entry(b, 16) + entry(b, 48)};
    };
    expectFrames(got, 0, 958, [](int) { return Frame{}; }, "before the first row");
    expectFrames(got, 958, 2000, voices, "both channels");
}

// 669, 8 channels (entry = s x v). Tempo 78: 8000 x 2.5 / 78 cut to 256 frames, 128 sub-steps
// a tick. Pattern 0 has speed 2 and break row 0; pattern 1 speed 1. Row 0 of order 0 plays on
// tick 2 (sub-step 256, frame 510): 669 note 25 (note index 48) of sample 0
// at C4 speed 8740 with volume nibble 15 (64) on channel 0,
// left: left 48, right 16. The break row ends the pattern there; order 1 starts two ticks later with its own speed
// (tick 4, sub-step 512, frame 1022): the same note on channel 1, right, volume nibble 8 (34):
// left (34 x 16) >> 6 = 8, right (34 x 48) >> 6 = 25.
TEST(FormatRender, Speeds669BreakRowsAndVolumes) {
    using namespace writer_669;
    Song song;
    song.orders = {0, 1};
    Pattern a;
    a.tempo = 2;
    a.breakRow = 0;
    a.at(0, 0) = {25, 0, 15, kNoCommand, 0};
    Pattern b;
    b.tempo = 1;
    b.at(0, 1) = {25, 0, 8, kNoCommand, 0};
    song.patterns = {a, b};
    Sample s;
    for (int i = 0; i < 4000; ++i) s.points.push_back(pattern(i));
    song.samples = {s};
    std::vector<Frame> got = render("RENDER.669", write669(song), 1.0);
    auto first = [&](int f) {
        int v = pattern(byteAt(f - 510, 8740, 256));
        return Frame{v * 48, v * 16};
    };
    auto both = [&](int f) {
        Frame a = first(f);
        int v = pattern(byteAt(f - 1022, 8740, 256));
        return Frame{a.left + v * 8, a.right + v * 25};
    };
    expectFrames(got, 0, 510, [](int) { return Frame{}; }, "before the first row");
    expectFrames(got, 510, 1022, first, "order 0");
    expectFrames(got, 1022, 2400, both, "order 1");
}

}  // namespace
