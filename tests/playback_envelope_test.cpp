// Envelope lookup, sustain, loop and the final mix volumes.
#include "playback_fixture.h"
#include "player/playback/envelopes.h"

#include <gtest/gtest.h>

namespace {

using namespace playback;

EnvelopeView envelope(const uint16_t* points, uint8_t count, uint8_t type = kEnvelopeOn) {
    EnvelopeView e;
    e.type = type;
    e.pointCount = count;
    e.points = points;
    return e;
}

TEST(EnvelopeLookup, PointsAndSlopes) {
    const uint16_t pts[] = {0, 64, 10, 32, 20, 0, 30, 48};
    EnvelopeView e = envelope(pts, 4);
    struct {
        uint16_t t;
        int32_t value;
    } cases[] = {
        {0, 64 * 256}, {5, 48 * 256}, {10, 32 * 256}, {13, 32 * 256 + 3 * (-32 * 256) / 10},
        {20, 0},       {25, 24 * 256}, {30, 48 * 256},
    };
    for (auto c : cases) EXPECT_EQ(envelopeValue(e, c.t), c.value) << "t=" << c.t;
    // Truncation towards zero on a falling slope: 64 x 256 + (1 x -8192) / 3.
    const uint16_t fall[] = {0, 64, 3, 32};
    EXPECT_EQ(envelopeValue(envelope(fall, 2), 1), 16384 - 2730);
}

TEST(EnvelopeLookup, MalformedPointsStayInBounds) {
    const uint16_t late[] = {5, 40, 10, 20};  // first point after tick 0
    EXPECT_EQ(envelopeValue(envelope(late, 2), 0), 40 * 256);
    const uint16_t same[] = {0, 10, 4, 20, 4, 60};  // two points at one tick
    EXPECT_EQ(envelopeValue(envelope(same, 3), 4), 20 * 256);
    EXPECT_EQ(envelopeValue(envelope(same, 0), 4), 64 * 256);
}

TEST(EnvelopeAdvance, SustainHoldsUntilKeyOff) {
    const uint16_t pts[] = {0, 64, 4, 32, 8, 0};
    EnvelopeView e = envelope(pts, 3, kEnvelopeOn | kEnvelopeSustain);
    e.sustainPoint = 1;
    uint16_t pos = 0;
    bool held = false;
    for (int i = 0; i < 10; ++i) advanceEnvelope(e, false, pos, held);
    EXPECT_EQ(pos, 4);
    EXPECT_TRUE(held);
    held = false;  // key off clears the hold and sets key released
    for (int i = 0; i < 10; ++i) advanceEnvelope(e, true, pos, held);
    EXPECT_EQ(pos, 8);  // stops at the last point
    EXPECT_FALSE(held);
}

TEST(EnvelopeAdvance, LoopWrapsBeforeTheSecondSustainTest) {
    const uint16_t pts[] = {0, 64, 4, 32, 8, 16};
    EnvelopeView e = envelope(pts, 3, kEnvelopeOn | kEnvelopeLoop | kEnvelopeSustain);
    e.loopStartPoint = 1;
    e.loopEndPoint = 2;
    e.sustainPoint = 2;  // the loop end: the wrap comes first, the hold sees the loop start
    uint16_t pos = 7;
    bool held = false;
    advanceEnvelope(e, false, pos, held);
    EXPECT_EQ(pos, 4);
    EXPECT_FALSE(held);
    e.type = kEnvelopeOn | kEnvelopeLoop;
    pos = 0;
    for (int i = 0; i < 12; ++i) advanceEnvelope(e, false, pos, held);
    EXPECT_GE(pos, 4);
    EXPECT_LT(pos, 8);
}

// A one-instrument XM song on the channel: C-4 on row 0, key off on row 1, speed 2.
struct EnvelopeSong {
    playback_testing::SongFixture f{player::SourceFormat::Xm};
    player::Instrument& ins = f.m.instruments[0];

    EnvelopeSong() {
        f.m.initialSpeed = 2;
        f.addSample(0, std::vector<int8_t>(64, 1), 64, 8363, 0, 64);
        f.m.samples[0].panning = 128;
        ins.firstSample = 0;
        f.addPattern(0, {{{0, playback_testing::kC4, 0}}, {{0, 0xFE, 0xFF}}});
        f.setOrders({0});
    }
    void set(player::Envelope& e, std::vector<uint16_t> points) {
        platform::FarPtr at = f.tm.machine.heap.allocate(player::kEnvelopeBytes);
        e.pointCount = uint8_t(points.size() / 2);
        points.resize(player::kEnvelopeBytes / 2, 0);
        std::memcpy(f.tm.machine.heap.host(at), points.data(), player::kEnvelopeBytes);
        e.type = kEnvelopeOn;
        e.points = at;
    }
    std::vector<int> mixVolumes(int ticks) {
        std::vector<int> got;
        for (int t = 0; t < ticks; ++t) {
            f.tick();
            got.push_back(f.channel(0).mixVolume);
        }
        return got;
    }
};

TEST(MixParameters, FadeoutAfterKeyOff) {
    // Key off on the fourth tick: each tick scales by the fade volume + 1, then lowers it.
    EnvelopeSong fading;
    fading.set(fading.ins.volumeEnvelope, {0, 64, 10, 64});
    fading.ins.fadeout = 16384;
    fading.f.start();
    EXPECT_EQ(fading.mixVolumes(8), (std::vector<int>{0, 64, 64, 64, 48, 32, 16, 0}));
    // A fadeout of 0 keeps the note at the envelope's level.
    EnvelopeSong held;
    held.set(held.ins.volumeEnvelope, {0, 64, 10, 64});
    held.f.start();
    EXPECT_EQ(held.mixVolumes(8), (std::vector<int>{0, 64, 64, 64, 64, 64, 64, 64}));
}

TEST(MixParameters, PanningEnvelopeMasterVolumeAndSurround) {
    EnvelopeSong song;
    song.set(song.ins.panningEnvelope, {0, 48, 10, 48});  // y' = +16 at the centre: pan +32
    song.f.start();
    song.f.ticks(2);
    playback::Channel& c = song.f.channel(0);
    EXPECT_EQ(c.pan, 0);  // the envelope moves the mix, not the channel's pan
    EXPECT_EQ(c.mixVolume, 64);
    EXPECT_EQ(c.leftVolume, 16);
    EXPECT_EQ(c.rightVolume, 48);
    playback::settings().masterVolume = 63;
    c.surround = true;
    song.f.tick();
    EXPECT_EQ(c.mixVolume, 31);  // 64 x 63 >> 6, halved for surround
    c.active = false;
    song.f.tick();
    EXPECT_EQ(c.mixVolume + c.leftVolume + c.rightVolume, 0);
}

}  // namespace

// A key-off fade of a quiet note: whole steps lose each part of a step as the fade crosses it
// (and the note is gone a tick early), fine steps keep it.
TEST(MixParameters, FineStepsFadeAQuietNoteOut) {
    for (VolumeResolution resolution : {VolumeResolution::Whole, VolumeResolution::Fine}) {
        EnvelopeSong fading;
        fading.set(fading.ins.volumeEnvelope, {0, 64, 10, 64});
        fading.ins.fadeout = 16384;
        fading.f.m.samples[0].volume = 3;
        playback::setVolumeResolution(resolution);
        fading.f.start();
        const std::vector<int> want = resolution == VolumeResolution::Whole
                                          ? std::vector<int>{0, 3, 3, 3, 2, 1, 0, 0}
                                          : std::vector<int>{0, 192, 192, 192, 144, 96, 48, 0};
        EXPECT_EQ(fading.mixVolumes(8), want) << "fine " << (resolution == VolumeResolution::Fine);
    }
}

// The mixer's volumes of one voice for its volume, pan, the global and master volumes and
// surround, in whole steps (the volume table's rows) and in 64ths of a step.
TEST(MixParameters, EveryVolumeAtEveryPanInFineSteps) {
    struct Case {
        const char* name;
        uint8_t volume;
        int32_t pan;
        uint8_t global, master;
        bool surround;
        int whole[3], fine[3];  // mix, left, right
    };
    const Case cases[] = {
        {"full, centre", 64, 0, 64, 64, false, {64, 32, 32}, {4096, 2048, 2048}},
        {"an odd volume, centre: half a step a side", 63, 0, 64, 64, false, {63, 31, 31}, {4032, 2016, 2016}},
        {"volume 1 at -42: 106 and 22 128ths", 1, -42, 64, 64, false, {1, 0, 0}, {64, 53, 11}},
        {"volume 5 at +42, the weak side", 5, 42, 64, 64, false, {5, 0, 4}, {320, 55, 265}},
        {"global volume 32 halves an odd volume", 33, 0, 32, 64, false, {16, 8, 8}, {1056, 528, 528}},
        {"master volume 63", 33, 0, 64, 63, false, {32, 16, 16}, {2079, 1040, 1040}},
        {"surround halves the mix volume", 64, kSurroundPan, 64, 64, true, {32, 0, 32}, {2048, 0, 2048}},
        {"volume 0", 0, 0, 64, 64, false, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& k : cases) {
        for (VolumeResolution resolution : {VolumeResolution::Whole, VolumeResolution::Fine}) {
            SCOPED_TRACE(::testing::Message() << k.name << (resolution == VolumeResolution::Fine ? ", fine" : ", whole"));
            playback_testing::SongFixture f;
            f.addPattern(0, {});
            f.setOrders({0});
            playback::setVolumeResolution(resolution);
            f.start();
            playback::Channel& c = f.channel(0);
            c.active = true;
            c.volume = k.volume;
            c.pan = k.pan;
            c.surround = k.surround;
            f.song().globalVolume = k.global;
            playback::settings().masterVolume = k.master;
            playback::updateMixParameters();
            const int* want = resolution == VolumeResolution::Whole ? k.whole : k.fine;
            EXPECT_EQ(c.mixVolume, want[0]);
            EXPECT_EQ(c.leftVolume, want[1]);
            EXPECT_EQ(c.rightVolume, want[2]);
        }
    }
}
