#include "player/playback/channel_taps.h"

#include "platform/machine/machine.h"
#include "player/playback/mixer.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

namespace playback {

static_assert(kTapLevelFrames % kTapStride == 0);
static_assert(kTapSpanPoints <= 2 * kTapLevelPoints, "a span ends at most two levels");
static_assert(kTapChannels == kMaxChannels);
static_assert((kTapPoints & (kTapPoints - 1)) == 0, "a ring index is a mask");

namespace {

int16_t saturated(int32_t v) { return int16_t(std::clamp(v, -32768, 32767)); }

}  // namespace

void ChannelTaps::read(TapReading& out) const {
    // The sound interrupt stays out while the taps are copied.
    platform::InterruptsOff held(platform::pc().cpu);
    out.channels = channels_;
    out.points = points_;
    out.level = level_;
    const int oldest = int(points_ % kTapPoints);
    for (int ch = 0; ch < channels_; ++ch) {
        std::rotate_copy(left_[ch].begin(), left_[ch].begin() + oldest, left_[ch].end(), out.left[ch].begin());
        std::rotate_copy(right_[ch].begin(), right_[ch].begin() + oldest, right_[ch].end(), out.right[ch].begin());
    }
}

void ChannelTaps::beginSpan(int frames, bool stereo) {
    frames = std::max(frames, 0);
    firstPoint_ = nextPoint_;
    spanPoints_ = frames > firstPoint_ ? std::min((frames - firstPoint_ + kTapStride - 1) / kTapStride, kTapSpanPoints) : 0;
    nextPoint_ = std::max(0, firstPoint_ + spanPoints_ * kTapStride - frames);
    stereo_ = stereo;
    std::fill_n(totalLeft_.begin(), spanPoints_, 0);
    std::fill_n(totalRight_.begin(), spanPoints_, 0);
    // Only the channels mixed in the last span have peaks to clear: the others' are still 0.
    for (uint32_t bits = mixed_; bits != 0; bits &= bits - 1) spanPeaks_[size_t(std::countr_zero(bits))].fill(0);
    mixed_ = 0;
}

namespace {

// One voice's shares at the points [from, to) of the span: the buffers now less `total`
// (what they held before the voice), written into the channel's ring from `first` on, the
// accumulators read when `Acc`, the sides added when `Sides`. Returns their peak; `any` gets
// the bits of every share.
template <int PerFrame, bool Acc, bool Sides>
int32_t sharesOf(const TapView& view, int firstFrame, int from, int to, int32_t* totalLeft, int32_t* totalRight,
                 int first, int16_t* left, int16_t* right, uint32_t& any) {
    int32_t peak = 0;
    uint32_t bits = 0;
    for (int i = from; i < to; ++i) {
        const int frame = firstFrame + i * kTapStride;
        int32_t l = Acc ? view.acc[frame * PerFrame] : 0;
        int32_t r = Acc ? view.acc[frame * PerFrame + PerFrame - 1] : 0;
        if constexpr (Sides) {
            l += view.left[frame];
            r += view.right[frame];
        }
        const int32_t shareLeft = l - totalLeft[i], shareRight = r - totalRight[i];
        totalLeft[i] = l;
        totalRight[i] = r;
        const int at = (first + i) & (kTapPoints - 1);
        left[at] = saturated(shareLeft);
        right[at] = saturated(shareRight);
        peak = std::max(peak, std::max(std::abs(shareLeft), std::abs(shareRight)));
        bits |= uint32_t(shareLeft | shareRight);
    }
    any |= bits;
    return peak;
}

template <int PerFrame>
int32_t sharesIn(bool acc, bool sides, const TapView& view, int firstFrame, int from, int to, int32_t* totalLeft,
                 int32_t* totalRight, int first, int16_t* left, int16_t* right, uint32_t& any) {
    if (acc && sides)
        return sharesOf<PerFrame, true, true>(view, firstFrame, from, to, totalLeft, totalRight, first, left, right, any);
    if (acc)
        return sharesOf<PerFrame, true, false>(view, firstFrame, from, to, totalLeft, totalRight, first, left, right, any);
    if (sides)
        return sharesOf<PerFrame, false, true>(view, firstFrame, from, to, totalLeft, totalRight, first, left, right, any);
    return sharesOf<PerFrame, false, false>(view, firstFrame, from, to, totalLeft, totalRight, first, left, right, any);
}

// A voice's shares at the span's `points` points from frame `firstFrame` on, in pieces that
// read the same buffers and fall in one level: the blocks' points and the part's, cut where
// a level ends. `peaks` gets their peak in each level the span reaches into, the first one
// `inLevel` points in; `quiet`: every share was 0.
template <int PerFrame>
void takeShares(const TapView& view, bool sides, int firstFrame, int points, int inLevel, int32_t* totalLeft,
                int32_t* totalRight, int first, int16_t* left, int16_t* right, bool& quiet,
                std::array<uint16_t, 3>& peaks) {
    // The first point in the part.
    const int partPoint =
        std::clamp((view.partFrom - firstFrame + kTapStride - 1) / kTapStride, 0, points);
    uint32_t any = 0;
    int i = 0;
    for (size_t level = 0; level < peaks.size(); ++level) {
        const int levelEnd = std::min(points, int(level + 1) * kTapLevelPoints - inLevel);
        int32_t peak = 0;
        if (i < std::min(levelEnd, partPoint)) {
            const int to = std::min(levelEnd, partPoint);
            peak = sharesIn<PerFrame>(view.accValid, sides, view, firstFrame, i, to, totalLeft, totalRight, first, left,
                                      right, any);
            i = to;
        }
        if (i < levelEnd) {
            peak = std::max(peak, sharesIn<PerFrame>(true, sides && view.partSidesValid, view, firstFrame, i, levelEnd,
                                                     totalLeft, totalRight, first, left, right, any));
            i = levelEnd;
        }
        peaks[level] = uint16_t(std::min(peak, 32767));
    }
    quiet = any == 0;
}

}  // namespace

void ChannelTaps::voiceMixed(int channel, const TapView& view) {
    if (channel < 0 || channel >= kTapChannels) return;
    mixed_ |= 1u << channel;
    const int first = int(points_ % kTapPoints);
    int32_t* totalLeft = totalLeft_.data();
    int32_t* totalRight = totalRight_.data();
    int16_t* left = left_[channel].data();
    int16_t* right = right_[channel].data();
    const bool sides = view.sidesValid && view.left != nullptr;
    bool quiet = false;
    std::array<uint16_t, 3>& peaks = spanPeaks_[size_t(channel)];
    const int in = levelPoints_;
    if (!stereo_)
        takeShares<1>(view, false, firstPoint_, spanPoints_, in, totalLeft, totalRight, first, left, right, quiet, peaks);
    else
        takeShares<2>(view, sides, firstPoint_, spanPoints_, in, totalLeft, totalRight, first, left, right, quiet, peaks);
    quietPoints_[channel] = quiet ? uint16_t(std::min(quietPoints_[channel] + spanPoints_, kTapPoints)) : 0;
}

void ChannelTaps::endSpan(int lastChannel) {
    channels_ = std::clamp(lastChannel + 1, 0, kTapChannels);
    const int first = int(points_ % kTapPoints);
    // The span's points in the ring: from `first` to the ring's end, then from its start.
    const int toEnd = std::min(spanPoints_, kTapPoints - first);
    for (int ch = 0; ch < channels_; ++ch) {
        if ((mixed_ >> ch & 1) || quietPoints_[ch] >= kTapPoints) continue;
        // Not mixed in this span: silent.
        for (int16_t* ring : {left_[ch].data(), right_[ch].data()}) {
            std::fill_n(ring + first, toEnd, 0);
            std::fill_n(ring, spanPoints_ - toEnd, 0);
        }
        quietPoints_[ch] = uint16_t(std::min(quietPoints_[ch] + spanPoints_, kTapPoints));
    }
    points_ += uint64_t(spanPoints_);
    // The levels the span ended: the last one ended is the channels' level; what the span
    // took of the level it ends in is the start of that level's peak.
    const int ended = (levelPoints_ + spanPoints_) / kTapLevelPoints;
    levelPoints_ = (levelPoints_ + spanPoints_) % kTapLevelPoints;
    if (ended == 0) {
        // Within a level: only the channels mixed in the span have a peak in it.
        for (uint32_t bits = mixed_; bits != 0; bits &= bits - 1) {
            const size_t ch = size_t(std::countr_zero(bits));
            peak_[ch] = std::max(peak_[ch], spanPeaks_[ch][0]);
        }
        return;
    }
    for (size_t ch = 0; ch < size_t(kTapChannels); ++ch) {
        const std::array<uint16_t, 3>& peaks = spanPeaks_[ch];
        level_[ch] = ended == 1 ? std::max(peak_[ch], peaks[0]) : peaks[size_t(ended - 1)];
        peak_[ch] = peaks[size_t(ended)];
    }
}

}  // namespace playback
