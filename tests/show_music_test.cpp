// The show's music, TRV.XM, as the build writes it: the file loads into the Module that the
// composition describes, the composition uses what the player implements, and the song played
// with the intro's player options lasts as long as it is meant to, without long silences and
// without clipping.
#include "capturing_host.h"
#include "intro/intro_sequence.h"
#include "player/loading/load_driver.h"
#include "player/loading/module.h"
#include "player/playback/player_control.h"
#include "player/playback/sequencer.h"
#include "test_machine.h"
#include "tools/make_music/music.h"
#include "tools/make_music/sheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <vector>

namespace {

using testing_support::CapturingHost;
using testing_support::TestMachine;

const make_music::Composition& composition() {
    static const make_music::Composition c = make_music::compose();
    return c;
}

void expectEnvelope(const player::Envelope& got, const xm_writer::Envelope& want, const char* which) {
    SCOPED_TRACE(which);
    EXPECT_EQ(got.type, want.type);
    if (!(want.type & 1)) return;
    ASSERT_EQ(got.pointCount, want.points.size());
    EXPECT_EQ(got.sustainPoint, want.sustainPoint);
    EXPECT_EQ(got.loopStartPoint, want.loopStartPoint);
    EXPECT_EQ(got.loopEndPoint, want.loopEndPoint);
    for (size_t i = 0; i < want.points.size(); ++i) {
        player::EnvelopePoint p = player::envelopePoint(got, int(i));
        EXPECT_EQ(p.x, want.points[i].first) << "point " << i;
        EXPECT_EQ(p.y, want.points[i].second) << "point " << i;
    }
}

void expectSample(const player::Sample& got, const xm_writer::Sample& want) {
    SCOPED_TRACE(want.name);
    uint32_t bytes = want.sixteenBit ? 2 : 1;
    EXPECT_EQ(got.fileBits, want.sixteenBit ? 16 : 8);
    EXPECT_EQ(got.length, want.points.size() * bytes);
    EXPECT_EQ(got.loops, want.loopType ? 1 : 0);
    EXPECT_EQ(got.pingPong, want.loopType == 2);
    // A ping-pong loop is stored unrolled: forward, then backward.
    if (want.loopType == 1) {
        EXPECT_EQ(got.loopLength, want.loopLength / bytes);
    } else if (want.loopType == 2) {
        EXPECT_EQ(got.loopLength, 2 * (want.loopLength / bytes));
    }
    EXPECT_EQ(got.relativeNote, want.relativeNote);
    EXPECT_EQ(got.finetune, want.finetune);
    EXPECT_EQ(got.volume, want.volume);
    EXPECT_EQ(got.panning, want.panning);
    EXPECT_TRUE(got.hasData());
}

TEST(ShowMusic, FileLoadsAsComposed) {
    TestMachine tm;
    player::loadModule("TRV.XM", player::kLoadOnly);
    ASSERT_EQ(player::playerError(), player::LoadError::None) << player::loadMessage();
    const xm_writer::Song& song = composition().song;
    const player::Module& m = player::currentModule();
    EXPECT_EQ(m.sourceFormat, player::SourceFormat::Xm);
    EXPECT_TRUE(m.linearFrequencies);
    EXPECT_EQ(m.lastChannel + 1, song.channels);
    EXPECT_EQ(m.initialSpeed, song.speed);
    EXPECT_EQ(m.initialTempo, song.tempo);
    ASSERT_EQ(m.lastOrderIndex + 1, int(song.orders.size()));
    for (size_t i = 0; i < song.orders.size(); ++i)
        EXPECT_EQ(m.orderLastRow[i] + 1, song.patterns[song.orders[i]].rows) << "order " << i;

    ASSERT_EQ(m.instrumentCount, song.instruments.size());
    int sample = 0;
    for (size_t i = 0; i < song.instruments.size(); ++i) {
        const xm_writer::Instrument& want = song.instruments[i];
        const player::Instrument& got = m.instruments[i];
        SCOPED_TRACE(want.name);
        EXPECT_EQ(got.firstSample, 2 * sample);
        expectEnvelope(got.volumeEnvelope, want.volumeEnvelope, "volume envelope");
        expectEnvelope(got.panningEnvelope, want.panningEnvelope, "panning envelope");
        EXPECT_EQ(got.fadeout, want.fadeout);
        EXPECT_EQ(got.sampleMap.isNull(), want.samples.size() == 1);
        for (int note = 0; note < player::kXmNoteCount && want.samples.size() > 1; ++note)
            EXPECT_EQ(player::sampleForNote(got, note), 2 * (sample + want.sampleMap[size_t(note)])) << "note " << note;
        for (const xm_writer::Sample& s : want.samples) expectSample(m.samples[size_t(sample++)], s);
    }
    EXPECT_EQ(m.sampleCount, sample);
}

// What the show exercises in the player through its music.
TEST(ShowMusic, UsesWhatThePlayerImplements) {
    const xm_writer::Song& song = composition().song;
    EXPECT_TRUE(song.linearFrequencies);
    EXPECT_GE(song.channels, 8);
    EXPECT_LE(song.channels, 16);

    std::set<std::string> seen;
    for (const xm_writer::Instrument& ins : song.instruments) {
        if (ins.samples.size() > 1) seen.insert("sample map");
        if (ins.volumeEnvelope.type & 2) seen.insert("volume sustain");
        if (ins.volumeEnvelope.type & 4) seen.insert("volume loop");
        if (ins.panningEnvelope.type & 4) seen.insert("panning loop");
        if (ins.fadeout) seen.insert("fadeout");
        for (const xm_writer::Sample& s : ins.samples) {
            seen.insert(s.sixteenBit ? "16-bit" : "8-bit");
            if (s.loopType == 1) seen.insert("forward loop");
            if (s.loopType == 2) seen.insert("ping-pong loop");
            if (s.relativeNote) seen.insert("relative note");
            if (s.finetune) seen.insert("finetune");
        }
    }
    using namespace make_music::fx;
    for (const xm_writer::Pattern& p : song.patterns) {
        for (const xm_writer::Cell& c : p.cells) {
            if (c.effect || c.parameter) {
                int e = c.effect == kExtended ? 0xE0 | (c.parameter >> 4) : c.effect;
                if (c.effect == kSpeedTempo) e = c.parameter < 0x20 ? 0x100 : 0x101;  // speed, tempo
                seen.insert("effect " + std::to_string(e));
            }
            if (c.volume >= 0x10) seen.insert("volume column " + std::to_string(c.volume >> 4 > 5 ? c.volume >> 4 : 1));
        }
    }
    const std::vector<std::string> wanted = {
        "sample map", "volume sustain", "volume loop", "panning loop", "fadeout", "8-bit", "16-bit",
        "forward loop", "ping-pong loop", "relative note", "finetune",
        "effect " + std::to_string(kArpeggio), "effect " + std::to_string(kSlideUp),
        "effect " + std::to_string(kSlideDown), "effect " + std::to_string(kTonePortamento),
        "effect " + std::to_string(kVibrato), "effect " + std::to_string(kTremolo),
        "effect " + std::to_string(kPanning), "effect " + std::to_string(kVolumeSlide),
        "effect " + std::to_string(kVolume), "effect " + std::to_string(kPositionJump),
        "effect " + std::to_string(kPatternBreak), "effect " + std::to_string(kGlobalVolume),
        "effect " + std::to_string(kGlobalVolumeSlide), "effect " + std::to_string(kMultiRetrigger),
        "effect " + std::to_string(0xE0 | (kRetrigger >> 4)), "effect " + std::to_string(0xE0 | (kNoteCut >> 4)),
        "effect " + std::to_string(0xE0 | (kNoteDelay >> 4)), "effect " + std::to_string(0xE0 | (kPatternDelay >> 4)),
        "effect 256", "effect 257", "volume column 1", "volume column 8", "volume column 9", "volume column 13",
        "volume column 14",
    };
    for (const std::string& w : wanted) EXPECT_TRUE(seen.count(w)) << w;

    // A form of several sections in which no pattern repeats another.
    EXPECT_GE(composition().form.size(), 7u);
    std::set<std::vector<uint8_t>> distinct;
    for (const xm_writer::Pattern& p : song.patterns) distinct.insert(xm_writer::packCells(p, song.channels));
    EXPECT_EQ(distinct.size(), song.patterns.size());
}

struct Rendering {
    std::vector<int16_t> samples;  // stereo, 44100 frames a second
    double seconds = 0;            // from the start until the song stopped itself
};

// Plays TRV.XM with the options the intro sets, on the 16-bit card, until the song stops.
Rendering renderAsTheShowPlaysIt() {
    CapturingHost host;
    platform::MachineConfig config = TestMachine::defaults();
    config.soundCard = "sb16";
    platform::Machine machine(host, config);
    platform::MachineScope scope(machine);
    using namespace playback;
    initSound();
    loadModule("TRV.XM");
    EXPECT_EQ(player::playerError(), player::LoadError::None) << player::loadMessage();
    intro::setShowPlayerOptions();
    startPlayback();
    const int64_t start = machine.now();
    while (!songStopped() && machine.now() - start < int64_t(300e9)) machine.wait(10'000'000);
    Rendering r;
    r.seconds = double(machine.now() - start) / 1e9;
    r.samples = std::move(host.played);
    stopPlayback();
    removeSound();
    return r;
}

// Longest run of quarter seconds whose loudness stays below -60 dBFS, within [0, until).
double longestSilence(const std::vector<int16_t>& samples, double until) {
    constexpr size_t kWindow = 44100 / 4;
    double longest = 0, run = 0;
    size_t end = std::min(samples.size() / 2, size_t(until * 44100));
    for (size_t at = 0; at + kWindow <= end; at += kWindow) {
        double sum = 0;
        for (size_t i = 2 * at; i < 2 * (at + kWindow); ++i) sum += double(samples[i]) * samples[i];
        bool silent = std::sqrt(sum / (2 * kWindow)) < 32.768;
        run = silent ? run + 0.25 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// One rendering (about a second of work) serves every check of the played song.
const Rendering& showRendering() {
    static const Rendering r = renderAsTheShowPlaysIt();
    return r;
}

// FNV-1a over the played samples, low byte first.
uint64_t fingerprint(const std::vector<int16_t>& samples) {
    uint64_t hash = 0xCBF29CE484222325ull;
    for (int16_t s : samples) {
        uint16_t v = uint16_t(s);
        hash = (hash ^ (v & 0xFF)) * 0x100000001B3ull;
        hash = (hash ^ (v >> 8)) * 0x100000001B3ull;
    }
    return hash;
}

TEST(ShowMusic, PlaysItsLengthWithoutLongSilenceOrClipping) {
    const double meant = make_music::playSeconds(composition().song);
    EXPECT_GT(meant, intro::kShowSeconds) << "the music must last through the show";
    EXPECT_LT(meant, 200.0);

    const Rendering& r = showRendering();
    EXPECT_NEAR(r.seconds, meant, 1.0);
    ASSERT_GE(r.samples.size() / 2, size_t((meant - 1) * 44100));

    // The last chord fades out over its last seconds; before it nothing is silent for long.
    EXPECT_LT(longestSilence(r.samples, meant - 8), 2.0);

    size_t clipped = 0, run = 0, longestRun = 0;
    for (int16_t v : r.samples) {
        bool full = v >= 32767 || v <= -32768;
        clipped += full;
        run = full ? run + 1 : 0;
        longestRun = std::max(longestRun, run);
    }
    EXPECT_LT(longestRun, 2 * 441u) << "clipped for 10 ms or more";
    EXPECT_LT(clipped, r.samples.size() / 1000) << "clipped too often";
}

// The show's music as the show plays it, to the last sample: a change to the player that
// moves it shows here, and the fingerprint is then renewed on purpose.
TEST(ShowMusic, PlaysAsItsFingerprintSays) {
    const Rendering& r = showRendering();
    EXPECT_EQ(r.samples.size(), 17146880u);
    EXPECT_EQ(fingerprint(r.samples), 0x1BB0079D892BF899ull) << std::hex << std::uppercase << "0x" << fingerprint(r.samples) << "ull";
}

}  // namespace
