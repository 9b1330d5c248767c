// Effects, table-driven: each case is a song of a row or two built in code, probed after
// its first row tick and after each tick that follows.
#include "playback_fixture.h"
#include "player/playback/mixer_kernels.h"
#include "player/playback/pitch.h"
#include "player/playback/player_state.h"

#include <cmath>
#include <functional>
#include <string>

namespace {

using namespace playback_testing;
using player::SourceFormat;

constexpr int kC4Pitch = player::kPeriodPitchBase - 1712;
constexpr int kD4Pitch = player::kPeriodPitchBase - 1524;

int pitchOf(SongFixture& f) { return f.channel(0).pitch; }
int volumeOf(SongFixture& f) { return f.channel(0).volume; }
int panOf(SongFixture& f) { return f.channel(0).pan; }
int activeOf(SongFixture& f) { return f.channel(0).active; }
int frozenOf(SongFixture& f) { return (f.channel(0).step & 0xFFFF) == 0 && (f.channel(0).step >> 16) == 0; }
int offsetOf(SongFixture& f) { return int(f.channel(0).position - (f.m.samples[0].dataStart & 0xFFFF)); }
int globalOf(SongFixture& f) { return f.song().globalVolume; }
// The step a pitch gives for sample 0 at the fixture's rate, in the period mode.
int stepAt(int pitch) {
    playback::Channel c;
    playback::setVoiceStep(c, playback::pitchFrequency(playback::FrequencyMode::Period, uint16_t(pitch), 0, 8363), 1000,
                           false);
    return int(c.step);
}
int stepOf(SongFixture& f) { return int(f.channel(0).step); }

Cell at(uint8_t note, int effect, uint8_t parameter, int volume = -1) {
    return Cell{0, note, uint8_t(note == 0xFF ? 0xFF : 0), volume, effect, parameter};
}
Cell fx(int effect, uint8_t parameter) { return Cell{0, 0xFF, 0xFF, -1, effect, parameter}; }

struct EffectCase {
    std::string name;
    SourceFormat format;
    std::vector<Row> rows;  // played at speed 4 from row 0
    std::function<int(SongFixture&)> probe;
    std::vector<int> want;  // after the first row tick, then after each following tick
};

std::vector<EffectCase> cases() {
    const int p = kC4Pitch;
    return {
        {"portamento up", SourceFormat::Mod, {{at(kC4, 0x01, 0x02)}, {}}, pitchOf, {p, p + 8, p + 16, p + 24, p + 24}},
        {"portamento down", SourceFormat::Mod, {{at(kC4, 0x02, 0x03)}}, pitchOf, {p, p - 12, p - 24, p - 36}},
        {"XM portamento recalls its last parameter", SourceFormat::Xm, {{at(kC4, 0x01, 0x02)}, {fx(0x01, 0)}}, pitchOf,
         {p, p + 8, p + 16, p + 24, p + 24, p + 32}},
        {"XM portamento recalls its own, not another effect's", SourceFormat::Xm,
         {{at(kC4, 0x01, 0x02)}, {fx(0x02, 0x05)}, {fx(0x01, 0)}}, pitchOf,
         {p, p + 8, p + 16, p + 24, p + 24, p + 4, p - 16, p - 36, p - 36, p - 28}},
        {"S3M portamento recalls the last parameter of any effect", SourceFormat::S3m,
         {{at(kC4, 0x01, 0x02)}, {fx(0x0A, 0x01)}, {fx(0x01, 0)}}, pitchOf,
         {p, p + 8, p + 16, p + 24, p + 24, p + 24, p + 24, p + 24, p + 24, p + 28}},
        {"ProTracker's portamento of 0 stands still", SourceFormat::Mod, {{at(kC4, 0x01, 0x02)}, {fx(0x01, 0)}}, pitchOf,
         {p, p + 8, p + 16, p + 24, p + 24, p + 24}},
        {"tone portamento stops on its target",
         SourceFormat::Mod,
         {{at(kC4, -1, 0)}, {at(note(50), 0x03, 0x08)}, {fx(0x03, 0)}},
         pitchOf,
         {p, p, p, p, p, p + 32, p + 64, p + 96, p + 96, p + 128, p + 160, kD4Pitch}},
        {"a plain slide past the range freezes the voice", SourceFormat::Mod, {{at(kC4, 0x01, 0xFF)}}, frozenOf,
         {0, 0, 1, 1}},
        {"vibrato", SourceFormat::Mod, {{at(kC4, 0x04, 0x84)}, {}}, stepOf,
         {stepAt(p), stepAt(p - 22), stepAt(p - 31), stepAt(p - 22), stepAt(p - 22), stepAt(p)}},
        {"vibrato of depth 0 stays on the pitch", SourceFormat::Mod, {{at(kC4, 0x04, 0x80)}}, stepOf,
         {stepAt(p), stepAt(p), stepAt(p)}},
        {"arpeggio", SourceFormat::Mod, {{at(kC4, 0x00, 0x37)}}, stepOf,
         {stepAt(p), stepAt(player::kPeriodPitchBase - 1440), stepAt(player::kPeriodPitchBase - 1140), stepAt(p)}},
        {"volume slide up", SourceFormat::Mod, {{at(kC4, 0x0A, 0x20)}}, volumeOf, {32, 34, 36, 38}},
        {"volume slide down", SourceFormat::Mod, {{at(kC4, 0x0A, 0x05)}}, volumeOf, {32, 27, 22, 17}},
        {"volume slide naming both directions", SourceFormat::Mod, {{at(kC4, 0x0A, 0x23)}}, volumeOf, {32, 32, 32}},
        {"set volume", SourceFormat::Mod, {{at(kC4, 0x0C, 0x50)}}, volumeOf, {64}},
        {"fine slide with a note", SourceFormat::Mod, {{at(kC4, 0x0E, 0x13)}}, pitchOf, {p + 12, p + 12}},
        {"fine slide without a note", SourceFormat::Mod, {{at(kC4, -1, 0)}, {fx(0x0E, 0x23)}}, pitchOf,
         {p, p, p, p, p - 12}},
        {"fine volume up and down", SourceFormat::Mod, {{at(kC4, 0x0E, 0xA4)}, {fx(0x0E, 0xB9)}}, volumeOf,
         {36, 36, 36, 36, 27}},
        {"note cut", SourceFormat::Mod, {{at(kC4, 0x0E, 0xC2)}}, volumeOf, {32, 32, 0, 0}},
        {"note delay", SourceFormat::Mod, {{at(kC4, 0x0E, 0xD2)}}, activeOf, {0, 0, 1, 1}},
        {"tremolo", SourceFormat::Mod, {{at(kC4, 0x07, 0x44)}}, volumeOf, {32, 38, 43, 46}},
        {"tremor", SourceFormat::S3m, {{at(kC4, 0x12, 0x12, 10)}}, volumeOf, {10, 10, 10, 32}},
        {"retrigger with volume", SourceFormat::Mod, {{at(kC4, 0x15, 0x21)}}, volumeOf, {32, 30, 28, 26}},
        {"XM retrigger with volume waits a tick more", SourceFormat::Xm, {{at(kC4, 0x15, 0x21)}}, volumeOf,
         {32, 30, 30, 28}},
        {"sample offset", SourceFormat::Mod, {{at(kC4, 0x09, 0x02)}}, offsetOf, {0x200}},
        {"sample offset 0 keeps the last one", SourceFormat::Mod, {{at(kC4, 0x09, 0x03)}, {at(kC4, 0x09, 0)}},
         offsetOf, {0x300, 0x300, 0x300, 0x300, 0x300}},
        {"set panning", SourceFormat::Mod, {{at(kC4, 0x08, 0x80)}}, panOf, {64}},
        {"set panning above 0x80 ignored", SourceFormat::Mod, {{at(kC4, 0x08, 0x90)}}, panOf, {0}},
        {"XM set panning", SourceFormat::Xm, {{at(kC4, 0x08, 0x00)}, {fx(0x08, 0xFF)}}, panOf, {-64, -64, -64, -64, 64}},
        {"set panning 0..15", SourceFormat::S3m, {{at(kC4, 0x17, 0)}, {fx(0x17, 7)}, {fx(0x17, 15)}}, panOf,
         {-64, -64, -64, -64, 0, 0, 0, 0, 64}},
        {"panning slide", SourceFormat::Xm, {{at(kC4, 0x23, 0x30)}}, panOf, {0, 3, 6, 9}},
        {"set global volume", SourceFormat::Mod, {{at(kC4, 0x16, 0x20)}}, globalOf, {32}},
        {"global volume slide", SourceFormat::Xm, {{at(kC4, 0x16, 0x3E)}, {fx(0x22, 0x10)}}, globalOf,
         {62, 62, 62, 62, 62, 63, 64, 64}},
        {"XM volume column sets the volume", SourceFormat::Xm, {{at(kC4, -1, 0, 0x30)}}, volumeOf, {32}},
        {"XM volume column slide down", SourceFormat::Xm, {{at(kC4, -1, 0, 0x65)}}, volumeOf, {32, 27, 22, 17}},
        {"XM volume column fine volume down", SourceFormat::Xm, {{at(kC4, -1, 0, 0x82)}}, volumeOf, {30}},
        {"XM volume column panning", SourceFormat::Xm, {{at(kC4, -1, 0, 0xC8)}}, panOf, {8}},
        {"XM key off without envelope cuts", SourceFormat::Xm, {{at(kC4, -1, 0)}, {at(0xFE, -1, 0)}}, activeOf,
         {1, 1, 1, 1, 0}},
    };
}

TEST(Effects, TableOfCases) {
    for (const EffectCase& k : cases()) {
        SCOPED_TRACE(k.name);
        SongFixture f(k.format);
        f.m.initialSpeed = 4;
        std::vector<int8_t> data(2048);
        for (size_t i = 0; i < data.size(); ++i) data[i] = int8_t(i * 3);
        f.addSample(0, data, 32);
        f.m.instruments[0].firstSample = 0;
        f.m.samples[0].panning = 128;
        f.addPattern(0, k.rows);
        f.setOrders({0});
        f.start();
        f.ticks(4);
        std::vector<int> got{k.probe(f)};
        while (got.size() < k.want.size()) {
            f.tick();
            got.push_back(k.probe(f));
        }
        EXPECT_EQ(got, k.want);
    }
}

TEST(Effects, SpeedAndTempo) {
    SongFixture f;
    f.m.initialSpeed = 1;
    f.addPattern(0, {{fx(0x0F, 0x03)}, {fx(0x0F, 0x96)}, {fx(0x0F, 0)}});
    f.setOrders({0});
    f.start();
    f.ticks(1);
    EXPECT_EQ(f.song().speed, 3);
    f.ticks(3);
    EXPECT_EQ(f.song().tempo, 150);
    EXPECT_EQ(f.song().subStepsPerTick, 8u);  // 1000 x 5 / 600
    // The song state plays them; the Module keeps the file's values.
    EXPECT_EQ(f.m.initialSpeed, 1);
    EXPECT_EQ(f.m.initialTempo, 125);
    // A second start goes on with what the song last set.
    playback::resetPlayback();
    EXPECT_EQ(f.song().speed, 3);
    EXPECT_EQ(f.song().tempo, 150);
}

TEST(Effects, PatternLoopPlaysTheRowsAgain) {
    SongFixture f;
    f.m.initialSpeed = 1;
    f.addPattern(0, {{fx(0x0E, 0x60)}, {fx(0x0E, 0x62)}, {}});
    f.setOrders({0});
    f.start();
    std::vector<int> rows;
    for (int t = 0; t < 7; ++t) {
        rows.push_back(f.song().row);
        f.tick();
    }
    EXPECT_EQ(rows, (std::vector<int>{0, 1, 0, 1, 0, 1, 2}));
}

TEST(Effects, FinetuneChangesTheSampleForEveryChannel) {
    struct Case {
        player::SourceFormat format;
        uint8_t parameter;
        int finetune;
        uint16_t c4Speed;
    };
    // MOD: the nibble as a signed finetune; XM: x x 16 - 128; MTM: the C4 speed of its table.
    const Case cases[] = {
        {player::SourceFormat::Mod, 0x51, 1, 8363},     {player::SourceFormat::Mod, 0x5F, -1, 8363},
        {player::SourceFormat::Xm, 0x5C, 64, 8363},     {player::SourceFormat::Xm, 0x58, 0, 8363},
        {player::SourceFormat::Mtm, 0x51, 0, 8326},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(int(k.parameter));
        SongFixture f(k.format);
        f.m.initialSpeed = 1;
        f.addSample(0, std::vector<int8_t>(64, 1));
        f.m.instruments[0].firstSample = 0;
        f.addPattern(0, {{at(kC4, 0x0E, k.parameter)}});
        f.setOrders({0});
        f.start();
        f.tick();
        EXPECT_EQ(f.song().tuning[0].finetune, k.finetune);
        EXPECT_EQ(f.song().tuning[0].c4Speed, k.c4Speed);
        EXPECT_EQ(f.m.samples[0].finetune, 0);  // the file's values stay known
        EXPECT_EQ(f.m.samples[0].c4Speed, 8363);
    }
}

TEST(Pitch, FrequenciesByHand) {
    using playback::FrequencyMode;
    using playback::hertz;
    // C-4 in each mode plays at the sample's C4 speed, to a fraction of a hertz.
    EXPECT_EQ(playback::pitchFrequency(FrequencyMode::Linear, 48 * 64, 0, 0), hertz(8363));
    EXPECT_EQ(playback::pitchFrequency(FrequencyMode::Period, kC4Pitch, 0, 8363), hertz(8363));
    EXPECT_EQ(playback::pitchFrequency(FrequencyMode::Period, kC4Pitch, 0, 8287), hertz(8287));
    EXPECT_EQ(playback::foldedNotePitch(48, 8363), kC4Pitch);
    EXPECT_EQ(playback::pitchFrequency(FrequencyMode::FoldedPeriod, kC4Pitch, 0, 0), hertz(8363));
    EXPECT_EQ(playback::foldedNotePitch(48, 0), 0);
    // The linear mode takes the finetune in sixteenths of a semitone (finetune >> 3): +16 and
    // +23 are two, -1 is minus one; each is 4 units of 1/64 semitone.
    struct Linear {
        int pitch, finetune;
        double semitones;  // from C-4
    };
    for (const Linear& k : {Linear{48 * 64, 16, 2 / 16.0}, Linear{48 * 64, 23, 2 / 16.0}, Linear{48 * 64, -1, -1 / 16.0},
                            Linear{0, -128, -49.0}, Linear{7680, 127, 72 + 15 / 16.0}, Linear{12 * 64 + 7, 0, -36 + 7 / 64.0}}) {
        double want = 8363.0 * std::exp2(k.semitones / 12.0);
        double got = double(playback::pitchFrequency(FrequencyMode::Linear, uint16_t(k.pitch), int8_t(k.finetune), 0)) / 65536;
        EXPECT_NEAR(got, want, want * 1e-7) << k.pitch << " " << k.finetune;
    }
    // A pitch at or past the largest period is held at the highest pitch instead of dividing by 0.
    EXPECT_EQ(playback::pitchFrequency(FrequencyMode::Period, 65535, 0, 8363), hertz(1712u * 8363) / 28);
    EXPECT_EQ(playback::pitchFrequency(FrequencyMode::FoldedPeriod, 65535, 0, 0), hertz(14317456u) / 28);

    playback::Channel c;
    playback::setVoiceStep(c, hertz(8363), 44100, true);
    EXPECT_EQ(c.step, uint32_t(12428) << 16);  // 8363 x 65536 / 44100 = 12428.3
    EXPECT_TRUE(c.interpolate);
    EXPECT_EQ(c.interpolationFactor, 776u);
    playback::setVoiceStep(c, hertz(8364), 44100, true);
    // 12429.8: the step holds 12429 and the residue the next 16 bits, the two rounded.
    EXPECT_EQ(c.step, uint32_t(12429) << 16);
    EXPECT_EQ(c.stepResidue, uint16_t(std::llround(8364.0 * 65536 * 65536 / 44100) & 0xFFFF));
    playback::setVoiceStep(c, hertz(100000), 44100, true);
    EXPECT_EQ(c.step & 0xFFFF, 2u);
    EXPECT_FALSE(c.interpolate);
    // Linear interpolation takes every step.
    playback::setVoiceStep(c, hertz(100000), 44100, true, playback::InterpolationForm::Linear);
    EXPECT_TRUE(c.interpolate);
    playback::setVoiceStep(c, hertz(8363), 0, true);  // no rate: the voice stands still
    EXPECT_EQ(c.step, 0u);
}

// A voice moved on tick after tick (the kernels' 16-bit step, then the carried residue) goes
// as far as its exact step takes it, at the lowest notes too, where the 16-bit step alone is
// up to a cent off; the ramps, which wait to carry past a byte, as well.
TEST(VoiceStep, TheResidueKeepsTheExactStepOnAverage) {
    struct StepCase {
        const char* name;
        uint64_t frequency;  // Hz x 65536
        bool interpolate;
        playback::InterpolationForm form;
    };
    using playback::FrequencyMode;
    using playback::hertz;
    using playback::InterpolationForm;
    const StepCase cases[] = {
        {"XM linear C-0, finetune -64", playback::pitchFrequency(FrequencyMode::Linear, 0, -64, 0), false,
         InterpolationForm::Ramps},
        {"S3M C-0 at 8363", playback::pitchFrequency(FrequencyMode::FoldedPeriod, 0, 0, 0), true, InterpolationForm::Ramps},
        {"A-4, linear interpolation", hertz(14080), true, InterpolationForm::Linear},
        {"above the rate", hertz(100003), false, InterpolationForm::Ramps},
    };
    playback::Player& p = playback::playerState();
    const InterpolationForm keptForm = p.settings.interpolationForm;
    constexpr uint32_t kRate = 44100, kPassFrames = 882, kPasses = 1000;
    for (const StepCase& k : cases) {
        SCOPED_TRACE(k.name);
        p.settings.interpolationForm = k.form;
        p.channels[0] = playback::Channel{};
        playback::Channel& c = p.channels[0];
        c.active = true;
        playback::setVoiceStep(c, k.frequency, kRate, k.interpolate, k.form);
        ASSERT_NE(c.stepResidue, 0);
        for (uint32_t i = 0; i < kPasses; ++i) {
            c.position += playback::kernels::skipBlock(c, int(kPassFrames));
            playback::carryStepResidues(p, kPassFrames);
        }
        const double moved = double(c.position) + double(c.fraction) / 4294967296.0;
        const double exact = double(k.frequency) / 65536 / kRate * kPassFrames * kPasses;
        EXPECT_NEAR(moved / exact, 1.0, 2e-6);
    }
    p.settings.interpolationForm = keptForm;
}

}  // namespace
