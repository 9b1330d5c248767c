// XM volume and panning envelopes, the fadeout, and the step that turns every channel's
// volume and pan (with the global and master volumes and surround) into mixer volumes.
#pragma once

#include "player/playback/channel.h"

#include <cstdint>

namespace playback {

inline constexpr uint8_t kEnvelopeOn = 0x01;
inline constexpr uint8_t kEnvelopeSustain = 0x02;
inline constexpr uint8_t kEnvelopeLoop = 0x04;
inline constexpr int kMaxEnvelopePoints = 12;

// One envelope of an instrument as playback reads it: points as (x tick, y value) pairs.
struct EnvelopeView {
    uint8_t type = 0;
    uint8_t pointCount = 0;
    uint8_t sustainPoint = 0;
    uint8_t loopStartPoint = 0;
    uint8_t loopEndPoint = 0;
    const uint16_t* points = nullptr;  // 2 x pointCount values

    bool on() const { return (type & kEnvelopeOn) != 0 && points != nullptr && pointCount > 0; }
    int count() const { return pointCount > kMaxEnvelopePoints ? kMaxEnvelopePoints : pointCount; }
    uint16_t x(int i) const { return points[2 * i]; }
    int32_t y(int i) const { return points[2 * i + 1]; }
};

// The envelope's value at tick t, in units of y x 256.
int32_t envelopeValue(const EnvelopeView& e, uint16_t t);

// Sustain hold, advance by one tick and loop, for one envelope of a channel.
void advanceEnvelope(const EnvelopeView& e, bool keyReleased, uint16_t& position, bool& held);

// Turns every channel's state into mix, left and right volumes (last channel first); nothing
// in a run of the sequencer alone.
void updateMixParameters();

}  // namespace playback
