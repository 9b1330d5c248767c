// Envelope lookup, sustain, loop and the final mix volumes.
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

}  // namespace
