// Playback rules that belong to one format, played from files loaded by their loaders and
// followed tick by tick: the 669 slides that run on across rows and the 669 tone portamento
// that turns at its target, the S3M pattern loop that loops from the pattern's start
// without a loop point, the periods and frequencies notes get in MOD and XM, and the XM
// instruments' auto-vibrato.
#include "loaded_song.h"
#include "player/playback/auto_vibrato.h"
#include "player/playback/pitch.h"
#include "tools/xm_writer/xm_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using testing_support::channel;
using testing_support::ModuleMachine;
using testing_support::startLoaded;
using testing_support::tick;

constexpr int kNote48Pitch = player::kPeriodPitchBase - 1712;

// A 669 slide set on row 0 slides on through row 1; the same in a MOD stops at row 1.
TEST(FormatPlaybackRules, Slides669RunAcrossRows) {
    writer_669::Song song;
    writer_669::Pattern p;
    p.tempo = 2;
    p.at(0, 0) = {25, 0, 15, 0, 2};  // note index 48, portamento up by 2 x 4 a tick
    song.patterns = {p};
    writer_669::Sample s;
    s.points = testing_support::signedRamp(4000);
    song.samples = {s};
    ModuleMachine m;
    ASSERT_EQ(m.load(writer_669::write669(song), "SLIDE.669"), player::LoadError::None);
    startLoaded(m);
    tick();
    tick();  // row 0
    EXPECT_EQ(channel(0).pitch, kNote48Pitch);
    tick();  // effect tick
    tick();  // row 1
    tick();  // effect tick of row 1: the slide goes on
    EXPECT_EQ(channel(0).pitch, kNote48Pitch + 16);
    EXPECT_TRUE(channel(0).slideActive);

    mod_writer::Song modSong;
    mod_writer::Pattern q;
    q.at(0, 0, 4) = {428, 1, 0x1, 0x02};
    q.at(0, 1, 4) = {0, 0, 0xF, 0x02};
    modSong.patterns = {q};
    mod_writer::Sample ms;
    ms.points = testing_support::signedRamp(4000);
    modSong.samples = {ms};
    ModuleMachine mm;
    ASSERT_EQ(mm.load(mod_writer::writeMod(modSong), "SLIDE.MOD"), player::LoadError::None);
    startLoaded(mm);
    for (int t = 0; t < 6; ++t) tick();  // row 0 on the sixth tick sets speed 2
    tick();
    tick();
    tick();
    EXPECT_EQ(channel(0).pitch, kNote48Pitch + 8) << "the MOD slide ends with its row";
    EXPECT_FALSE(channel(0).slideActive);
}

// A 669 tone portamento down to its target turns upwards there and slides on; a MOD one stops.
TEST(FormatPlaybackRules, TonePortamento669TurnsAtItsTarget) {
    writer_669::Song song;
    writer_669::Pattern p;
    p.tempo = 4;
    p.at(0, 0) = {26, 0, 15, writer_669::kNoCommand, 0};  // note index 49
    p.at(1, 0) = {25, 0, 15, 2, 15};                     // tone portamento to 48, 60 a tick
    song.patterns = {p};
    writer_669::Sample s;
    s.points = testing_support::signedRamp(4000);
    song.samples = {s};
    ModuleMachine m;
    ASSERT_EQ(m.load(writer_669::write669(song), "TONE.669"), player::LoadError::None);
    startLoaded(m);
    for (int t = 0; t < 4; ++t) tick();  // row 0
    const int from = player::kPeriodPitchBase - 1616;
    EXPECT_EQ(channel(0).pitch, from);
    for (int t = 0; t < 4; ++t) tick();  // row 1: the target is 96 below
    tick();                              // 60 down
    EXPECT_EQ(channel(0).pitch, from - 60);
    tick();                              // reaches the target and turns
    EXPECT_EQ(channel(0).pitch, kNote48Pitch);
    EXPECT_TRUE(channel(0).slideActive);
    EXPECT_FALSE(channel(0).slideDown);
}

// SB2 without an SB0 before it loops twice from row 0 of the pattern; so does a MOD E62
// without E60 (its channel's loop row is 0 until an E60 moves it).
TEST(FormatPlaybackRules, S3mPatternLoopFromThePatternStart) {
    using namespace s3m_writer;
    Song song;
    song.speed = 1;
    song.orders = {0, 0xFF};
    Pattern p;
    p.at(0, 0) = {note(4, 0), 1, kNoVolume, 0, 0};
    p.at(2, 0) = {kNoNote, 0, kNoVolume, command('S'), 0xB2};
    song.patterns = {p};
    Sample s;
    for (int i = 0; i < 4000; ++i) s.points.push_back(int16_t(int8_t(i)));
    song.samples = {s};
    ModuleMachine m;
    ASSERT_EQ(m.load(writeS3m(song), "LOOP.S3M"), player::LoadError::None);
    startLoaded(m);
    std::vector<int> rows;
    for (int t = 0; t < 10; ++t) {
        rows.push_back(playback::playerState().song.row);
        tick();
    }
    // Speed 1: every tick plays a row. Rows 0 to 2 three times, then on.
    EXPECT_EQ(rows, (std::vector<int>{0, 1, 2, 0, 1, 2, 0, 1, 2, 3}));
    EXPECT_EQ(playback::playerState().song.row, 4);

    mod_writer::Song modSong;
    mod_writer::Pattern q;
    q.at(0, 0, 4) = {428, 1, 0xF, 0x01};
    q.at(2, 0, 4) = {0, 0, 0xE, 0x62};
    modSong.patterns = {q};
    mod_writer::Sample ms;
    ms.points = testing_support::signedRamp(4000);
    modSong.samples = {ms};
    ModuleMachine mm;
    ASSERT_EQ(mm.load(mod_writer::writeMod(modSong), "LOOP.MOD"), player::LoadError::None);
    startLoaded(mm);
    for (int t = 0; t < 9; ++t) tick();  // rows 0, 1, 2 and 0 again (row 0 on the sixth tick)
    EXPECT_EQ(playback::playerState().song.row, 1);
}

// S3M notes: Scream Tracker 3 plays the period of its table (E-4 is 1356 at C4 speed 8363,
// 14317456 / 1356 Hz: 3.6 cents sharp, as openmpt123 plays it), octave 0's period scaled by
// the C4 speed and then shifted down by the octave, 64 at least; in a file saved by Impulse Tracker (version word
// 0x3212) the same note plays at the C4 speed x 2^(semitones / 12), cut to whole hertz, as
// openmpt123 and xmp play it. The period is the same in both, and a slide keeps the note's
// ratio to it.
TEST(FormatPlaybackRules, S3mNotesOfImpulseTrackerAtWholeHertz) {
    using namespace s3m_writer;
    struct Case {
        uint8_t octave, semitone;
        uint32_t c2Speed;
        int period;  // Scream Tracker 3's
        uint32_t itHz;
    };
    const Case cases[] = {{4, 4, 8363, 1356, 10536},   // 8363 x 2^(4/12) = 10536.7
                          {2, 8, 8363, 4304, 3318},    // 8363 x 2^(-16/12) = 3318.9
                          {5, 7, 8433, 565, 25270},    // 570 x 8363 / 8433 = 565.3; 25270.4 Hz
                          {0, 0, 8363, 27392, 522},    // 522.7 Hz
                          // Scaled in octave 0, then shifted: 14512 x 8363 / 22050 = 5504.06,
                          // >> 5 = 172 (the note's own table period first would give 171).
                          {5, 11, 22050, 172, 83249},
                          {7, 11, 44100, 64, 665997},  // 21 by the same order: Scream Tracker's lowest
                          {0, 0, 8000, 28634, 500}};   // past the table's C-0
    constexpr int kChannels = int(std::size(cases));
    for (uint16_t version : {uint16_t(0x1320), uint16_t(0x3212)}) {
        SCOPED_TRACE(version);
        Song song;
        song.trackerVersion = version;
        song.speed = 2;
        Pattern p;
        for (int c = 0; c < kChannels; ++c) {
            p.at(0, c) = {note(cases[c].octave, cases[c].semitone), uint8_t(c + 1), kNoVolume, 0, 0};
            p.at(1, c) = {kNoNote, 0, kNoVolume, command('F'), 0x02};
        }
        song.patterns = {p};
        for (const Case& k : cases) {
            Sample s;
            for (int i = 0; i < 4000; ++i) s.points.push_back(int16_t(i % 100 - 50));
            s.c2Speed = k.c2Speed;
            song.samples.push_back(s);
        }
        ModuleMachine m;
        ASSERT_EQ(m.load(writeS3m(song), "TUNE.S3M"), player::LoadError::None);
        startLoaded(m, 44100);
        tick();
        tick();  // row 0
        auto played = [](int c) {
            const uint32_t step = channel(c).step;
            return ((step & 0xFFFF) + (step >> 16) / 65536.0) * 44100;
        };
        double noteHz[kChannels];
        uint16_t notePitch[kChannels];
        for (int c = 0; c < kChannels; ++c) {
            const Case& k = cases[c];
            noteHz[c] = played(c);
            notePitch[c] = channel(c).pitch;
            EXPECT_EQ(notePitch[c], player::kPeriodPitchBase - k.period) << "channel " << c;
            EXPECT_NEAR(noteHz[c], version == 0x3212 ? k.itHz : 14317456.0 / k.period, 44100 / 65536.0) << "channel " << c;
        }
        for (int t = 0; t < 3; ++t) tick();  // to row 1's effect tick: 8 periods up
        for (int c = 0; c < kChannels; ++c) {
            const double period = player::kPeriodPitchBase - notePitch[c];
            EXPECT_EQ(channel(c).pitch, notePitch[c] + 8) << "channel " << c;
            EXPECT_NEAR(played(c), noteHz[c] * period / (period - 8), 44100 / 65536.0) << "channel " << c;
        }
    }
}

// A tone portamento of an Impulse Tracker S3M ends on its note's whole-hertz frequency (E-4,
// 10536 Hz), not on the table period's (10558.6 Hz) with the first note's ratio.
TEST(FormatPlaybackRules, S3mTonePortamentoOfImpulseTrackerEndsAtWholeHertz) {
    using namespace s3m_writer;
    for (uint16_t version : {uint16_t(0x1320), uint16_t(0x3212)}) {
        SCOPED_TRACE(version);
        Song song;
        song.trackerVersion = version;
        song.speed = 2;
        Pattern p;
        p.at(0, 0) = {note(4, 1), 1, kNoVolume, 0, 0};               // C#4
        p.at(1, 0) = {note(4, 4), 0, kNoVolume, command('G'), 0xFF};  // to E-4 in one tick
        song.patterns = {p};
        Sample s;
        for (int i = 0; i < 4000; ++i) s.points.push_back(int16_t(i % 100 - 50));
        song.samples = {s};
        ModuleMachine m;
        ASSERT_EQ(m.load(writeS3m(song), "PORTA.S3M"), player::LoadError::None);
        startLoaded(m, 44100);
        for (int t = 0; t < 5; ++t) tick();  // to row 1's effect tick
        EXPECT_EQ(channel(0).pitch, player::kPeriodPitchBase - 1356);
        const uint32_t step = channel(0).step;
        const double played = ((step & 0xFFFF) + (step >> 16) / 65536.0) * 44100;
        EXPECT_NEAR(played, version == 0x3212 ? 10536.0 : 14317456.0 / 1356, 44100 / 65536.0);
    }
}

// MOD notes play ProTracker's periods for their sample's finetune (quarter periods here):
// finetune 0 its own table, an octave past it halved (113 -> 56); the other finetunes their
// first octave halved in quarters (finetune -8 is finetune 0 a semitone lower). In
// ProTracker's three octaves no note goes above period 113 (B-3 at finetune +7, 107 by the
// table, plays 113); notes past them do.
TEST(FormatPlaybackRules, ModNotesPlayProTrackerPeriodsOfTheirFinetune) {
    struct Case {
        uint8_t finetune;  // the header's nibble
        uint16_t period;   // in the pattern
        int quarters;      // played
    };
    const Case cases[] = {
        {0, 190, 760}, {0, 57, 224},  {7, 428, 1628}, {7, 190, 725},
        {8, 856, 3628}, {3, 57, 222}, {15, 214, 862}, {7, 113, 452},
    };
    mod_writer::Song song;
    song.signature = "8CHN";
    song.channels = 8;
    mod_writer::Pattern p;
    for (int c = 0; c < 8; ++c) {
        p.at(0, c, 8) = {cases[c].period, uint8_t(c + 1), 0, 0};
        mod_writer::Sample s;
        s.points = testing_support::signedRamp(2000);
        s.finetune = cases[c].finetune;
        song.samples.push_back(s);
    }
    song.patterns = {p};
    ModuleMachine m;
    ASSERT_EQ(m.load(mod_writer::writeMod(song), "TUNE.MOD"), player::LoadError::None);
    startLoaded(m);
    for (int t = 0; t < 6; ++t) tick();
    for (int c = 0; c < 8; ++c) EXPECT_EQ(channel(c).pitch, player::kPeriodPitchBase - cases[c].quarters) << "channel " << c;
}

// XM with Amiga frequencies: FastTracker 2's periods in sixteenths of a semitone (finetune >>
// 3), each between two eighths their mean. In the linear mode the finetune counts in the same
// sixteenths: C-4 at finetune -1 plays 8363 x 2^(-1/192) Hz.
TEST(FormatPlaybackRules, XmNotesTakeTheirFinetuneInSixteenths) {
    struct Case {
        int8_t finetune, relativeNote;
        int amigaPeriod;  // of the note played (C-4 shifted by the relative note)
    };
    // C-0 below finetune 0 lies past the period table's C-0 (27392) and keeps its period.
    const Case cases[] = {{-1, 0, 1718},     {127, 0, 1622},      {-128, 0, 1814},
                          {0, 12, 856},      {-128, -48, 29024},  {-1, -48, 27488}};
    constexpr int kChannels = int(std::size(cases));
    for (bool linear : {false, true}) {
        SCOPED_TRACE(linear ? "linear" : "Amiga");
        xm_writer::Song song;
        song.linearFrequencies = linear;
        song.channels = kChannels;
        xm_writer::Pattern p;
        for (int c = 0; c < kChannels; ++c) {
            p.at(0, c, kChannels) = {49, uint8_t(c + 1), 0, 0, 0};
            xm_writer::Instrument ins;
            xm_writer::Sample s;
            for (int i = 0; i < 2000; ++i) s.points.push_back(int16_t(i % 200 - 100));
            s.finetune = cases[c].finetune;
            s.relativeNote = cases[c].relativeNote;
            ins.samples.push_back(s);
            song.instruments.push_back(ins);
        }
        song.patterns = {p};
        ModuleMachine m;
        ASSERT_EQ(m.load(xm_writer::writeXm(song), "TUNE.XM"), player::LoadError::None);
        startLoaded(m, 44100);
        for (int t = 0; t < 6; ++t) tick();
        for (int c = 0; c < kChannels; ++c) {
            const Case& k = cases[c];
            double hz = linear ? 8363.0 * std::exp2((k.relativeNote + (k.finetune >> 3) / 16.0) / 12.0)
                               : 8363.0 * 1712.0 / k.amigaPeriod;
            if (!linear) {
                EXPECT_EQ(channel(c).pitch, player::kPeriodPitchBase - k.amigaPeriod) << "channel " << c;
            }
            uint32_t step = channel(c).step;
            double played = ((step & 0xFFFF) + ((step >> 16) + channel(c).stepResidue / 65536.0) / 65536.0) * 44100;
            EXPECT_NEAR(played, hz, hz * 1e-6) << "channel " << c;
        }
    }
}

// An XM instrument's auto-vibrato, tick by tick from the note's row: the wave moves by the
// rate before it is read, its value times the amplitude (depth x 256, swept in by depth x 256
// / sweep a tick) / 16384, cut towards zero, is added to the period: the pitch goes the
// other way. Read from the file by the XM loader.
TEST(FormatPlaybackRules, XmAutoVibratoMovesThePitchEachTick) {
    struct Case {
        uint8_t type, sweep, depth, rate;
    };
    for (const Case& k : {Case{0, 0, 15, 8}, Case{0, 10, 8, 20}, Case{1, 0, 12, 16}, Case{2, 0, 12, 16}, Case{3, 0, 12, 16}}) {
        SCOPED_TRACE(int(k.type));
        xm_writer::Song song;
        song.channels = 2;
        song.speed = 1;
        xm_writer::Pattern p;
        p.at(0, 0, 2) = {61, 1, 0, 0, 0};
        xm_writer::Instrument ins;
        ins.vibratoType = k.type;
        ins.vibratoSweep = k.sweep;
        ins.vibratoDepth = k.depth;
        ins.vibratoRate = k.rate;
        xm_writer::Sample s;
        for (int i = 0; i < 2000; ++i) s.points.push_back(int16_t(i % 200 - 100));
        ins.samples.push_back(s);
        song.instruments.push_back(ins);
        song.patterns = {p};
        ModuleMachine m;
        ASSERT_EQ(m.load(xm_writer::writeXm(song), "VIBRATO.XM"), player::LoadError::None);
        const player::AutoVibrato& read = player::currentModule().instruments[0].vibrato;
        EXPECT_EQ(read.type, k.type);
        EXPECT_EQ(read.sweep, k.sweep);
        EXPECT_EQ(read.depth, k.depth);
        EXPECT_EQ(read.rate, k.rate);
        startLoaded(m, 44100);
        int amplitude = k.sweep ? 0 : k.depth * 256;
        uint8_t position = 0;
        for (int t = 0; t < 40; ++t) {
            tick();
            if (k.sweep) amplitude = std::min(amplitude + k.depth * 256 / k.sweep, k.depth * 256);
            position = uint8_t(position + k.rate);
            int wave = k.type == 0   ? playback::kAutoVibratoSine[position]
                       : k.type == 1 ? (position > 127 ? 64 : -64)
                       : k.type == 2 ? ((position >> 1) + 64) % 128 - 64
                                     : ((64 - (position >> 1)) & 127) - 64;
            int offset = -(wave * amplitude / 16384);
            ASSERT_EQ(channel(0).autoVibratoOffset, offset) << "tick " << t;
            playback::Channel want;
            playback::setVoiceStep(want, playback::pitchFrequency(playback::FrequencyMode::Linear, uint16_t(60 * 64 + offset), 0, 8363),
                                   44100, false);
            ASSERT_EQ(channel(0).step, want.step) << "tick " << t;
        }
    }
}

}  // namespace
