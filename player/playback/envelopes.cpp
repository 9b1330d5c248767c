#include "player/playback/envelopes.h"

#include <algorithm>

namespace playback {

int32_t envelopeValue(const EnvelopeView& e, uint16_t t) {
    int count = e.count();
    if (count == 0) return 64 * 256;
    int i = 0;
    while (i < count && t > e.x(i)) ++i;
    if (i == count) i = count - 1;
    // Before the first point, or between two points at the same tick, there is no slope
    // to follow: the point's own value holds.
    if (t == e.x(i) || i == 0 || e.x(i) == e.x(i - 1)) return e.y(i) * 256;
    int32_t dx = int32_t(e.x(i)) - int32_t(e.x(i - 1));
    int32_t dy = (e.y(i) - e.y(i - 1)) * 256;
    return e.y(i - 1) * 256 + (int32_t(t) - int32_t(e.x(i - 1))) * dy / dx;
}

namespace {

bool atSustain(const EnvelopeView& e, bool keyReleased, uint16_t position) {
    if (keyReleased || (e.type & kEnvelopeSustain) == 0) return false;
    return position == e.x(std::min<int>(e.sustainPoint, e.count() - 1));
}

}  // namespace

void advanceEnvelope(const EnvelopeView& e, bool keyReleased, uint16_t& position, bool& held) {
    int last = e.count() - 1;
    if (last < 0) return;
    if (atSustain(e, keyReleased, position)) held = true;
    if (held) return;
    if (position < e.x(last)) ++position;
    if ((e.type & kEnvelopeLoop) != 0 && position >= e.x(std::min<int>(e.loopEndPoint, last)))
        position = e.x(std::min<int>(e.loopStartPoint, last));
    if (atSustain(e, keyReleased, position)) held = true;
}

}  // namespace playback
