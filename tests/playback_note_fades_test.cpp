// Note fades (modplay's): a note that replaces a sounding voice fades the old voice out over
// 42 frames at 44100 Hz while the new one fades in over 16, a key off fades the voice out,
// and a volume change ramps (down over 42 frames, up over 16); off (the show's rule), each
// change happens on one frame.
//
// The fixture: one channel of constant samples (+100 and -100, looped), so that a voice's
// frames are all one value and a fade is the line between two levels. Stereo 16-bit at
// 44100 Hz, fine volume steps, no interpolation. Speed 1, tempo 125: a row every 882 frames.
#include "card_render.h"
#include "player/playback/fading_voices.h"
#include "player/playback/player_control.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using testing_support::Frame;

constexpr int kRow = 882;  // frames a row at 44100 Hz, speed 1, tempo 125
constexpr int kOut = 42, kIn = 16;
static_assert(playback::fadeFrames(44100, playback::kFadeOutMicroseconds) == kOut);
static_assert(playback::fadeFrames(44100, playback::kFadeInMicroseconds) == kIn);

xm_writer::Instrument constant(int16_t value) {
    xm_writer::Sample s;
    s.points.assign(256, value);
    s.loopType = 1;
    s.loopLength = 256;
    xm_writer::Instrument i;
    i.samples = {s};
    return i;
}

// Rows 0, 4, 8, ...: each cell's change, then three rows without one.
std::vector<uint8_t> fixture(const std::vector<xm_writer::Cell>& changes) {
    xm_writer::Song song;
    song.channels = 1;
    song.speed = 1;
    xm_writer::Pattern p;
    p.rows = uint16_t(4 * changes.size() + 4);
    for (size_t i = 0; i < changes.size(); ++i) p.at(int(4 * i), 0, 1) = changes[i];
    song.patterns = {p};
    song.instruments = {constant(100), constant(-100)};
    return xm_writer::writeXm(song);
}

std::vector<int> leftSide(const std::vector<uint8_t>& file, bool fades) {
    auto settings = [fades] {
        playback::setInterpolation(0);
        playback::setVolumeResolution(playback::VolumeResolution::Fine);
        playback::setNoteFades(fades);
    };
    testing_support::CardRendering r = testing_support::renderOnCard("FADES.XM", file, 44100, 0.5, {}, settings);
    std::vector<int> left;
    for (const Frame& f : r.frames) left.push_back(f.left);
    return left;
}

// The frame where `left` first leaves the value it holds at frame `from`.
int changeFrom(const std::vector<int>& left, int from) {
    for (int f = from; f < int(left.size()); ++f)
        if (left[size_t(f)] != left[size_t(from)]) return f;
    return -1;
}

// From `at` on: `base` plus the first level leaving over `out` frames and the second arriving
// over `in` (each line at its end on its last frame), within a step of the rows.
void expectFade(const std::vector<int>& left, int at, double base, double from, double to, int out, int in,
                const char* what) {
    ASSERT_GT(at, 0) << what;
    for (int k = 0; k < std::max(out, in) + 8; ++k) {
        const double leaving = k < out ? from * (out - 1 - k) / out : 0.0;
        const double arriving = k < in ? to * (k + 1) / in : to;
        EXPECT_NEAR(left[size_t(at + k)], base + leaving + arriving, 0.01 * (std::abs(from) + std::abs(to)) + 2)
            << what << ", frame " << k;
    }
}

struct FadeCase {
    const char* what;
    xm_writer::Cell change;
    bool newVoice;  // the old voice leaves over kOut frames and a new one (if any) comes over kIn
};

TEST(NoteFades, ChangesOnASoundingVoiceFadeAsTheTrackersPlayersMixThem) {
    const FadeCase cases[] = {
        {"a new note of another sample", {49, 2}, true},
        {"the same note again", {49, 1}, true},
        {"a key off without an envelope", {97, 0}, true},
        {"a volume halved", {0, 0, 0x30}, false},
    };
    for (const FadeCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> file = fixture({{49, 1}, c.change});
        const std::vector<int> plain = leftSide(file, false), faded = leftSide(file, true);
        const int first = changeFrom(plain, 0);
        ASSERT_GE(first, 0);
        const int at = first + 4 * kRow;  // row 4
        ASSERT_GT(int(plain.size()), at + 2 * kRow);
        const int before = plain[size_t(at - 1)], after = plain[size_t(at)];
        // The show's rule: the new level from the change's frame on.
        EXPECT_EQ(plain[size_t(at + kOut)], after);
        for (int f = first + kOut; f < at; ++f) ASSERT_EQ(faded[size_t(f)], plain[size_t(f)]) << "frame " << f;
        if (c.newVoice) expectFade(faded, at, 0.0, before, after, kOut, kIn, c.what);
        else expectFade(faded, at, after, before - after, 0.0, kOut, 1, c.what);
        for (int f = at + kOut; f < at + 2 * kRow; ++f) ASSERT_EQ(faded[size_t(f)], plain[size_t(f)]) << "frame " << f;
    }
}

TEST(NoteFades, ANoteFromSilenceAndARaisedVolumeComeInOverTheShortTime) {
    // The first note, at volume 16; then the volume set to 64.
    const std::vector<uint8_t> file = fixture({{49, 1, 0x20}, {0, 0, 0x50}});
    const std::vector<int> plain = leftSide(file, false), faded = leftSide(file, true);
    const int first = changeFrom(plain, 0);
    ASSERT_GE(first, 0);
    for (int f = 0; f < first; ++f) ASSERT_EQ(faded[size_t(f)], 0) << "frame " << f;
    expectFade(faded, first, 0.0, 0.0, plain[size_t(first)], 1, kIn, "the first note");
    const int raised = first + 4 * kRow;
    const int before = plain[size_t(raised - 1)], after = plain[size_t(raised)];
    ASSERT_GT(std::abs(after), std::abs(before));
    expectFade(faded, raised, before, 0.0, after - before, 1, kIn, "the volume raised");
}

}  // namespace
