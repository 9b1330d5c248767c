#include "player/playback/channel_taps.h"

#include "platform/machine/machine.h"
#include "player/playback/mixer.h"

#include <algorithm>
#include <cstdlib>

namespace playback {

static_assert(kBlockFrames % kTapStride == 0, "every span starts on a kept point");
static_assert(kTapLevelFrames % kBlockFrames == 0);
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
    spanPoints_ = std::min(frames / kTapStride, kTapSpanPoints);
    stereo_ = stereo;
    mixed_ = 0;
    std::fill_n(totalLeft_.begin(), spanPoints_, 0);
    std::fill_n(totalRight_.begin(), spanPoints_, 0);
}

namespace {

// One voice's shares at the span's points: the buffers now less `total` (what they held
// before the voice), written into the channel's ring from `first` on. Returns their peak.
template <int PerFrame, bool Sides>
uint16_t takeShares(const TapView& view, int points, int32_t* totalLeft, int32_t* totalRight, int first,
                    int16_t* left, int16_t* right, bool& quiet) {
    int32_t peak = 0;
    uint32_t any = 0;
    for (int i = 0; i < points; ++i) {
        const int frame = i * kTapStride;
        int32_t l = view.accValid ? view.acc[frame * PerFrame] : 0;
        int32_t r = view.accValid ? view.acc[frame * PerFrame + PerFrame - 1] : 0;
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
        any |= uint32_t(shareLeft | shareRight);
    }
    quiet = any == 0;
    return uint16_t(std::min(peak, 32767));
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
    uint16_t peak;
    if (!stereo_) peak = takeShares<1, false>(view, spanPoints_, totalLeft, totalRight, first, left, right, quiet);
    else if (sides) peak = takeShares<2, true>(view, spanPoints_, totalLeft, totalRight, first, left, right, quiet);
    else peak = takeShares<2, false>(view, spanPoints_, totalLeft, totalRight, first, left, right, quiet);
    peak_[channel] = std::max(peak_[channel], peak);
    quietPoints_[channel] = quiet ? uint16_t(std::min(quietPoints_[channel] + spanPoints_, kTapPoints)) : 0;
}

void ChannelTaps::endSpan(int lastChannel) {
    channels_ = std::clamp(lastChannel + 1, 0, kTapChannels);
    const int first = int(points_ % kTapPoints);
    for (int ch = 0; ch < channels_; ++ch) {
        if ((mixed_ >> ch & 1) || quietPoints_[ch] >= kTapPoints) continue;
        // Not mixed in this span: silent.
        for (int i = 0; i < spanPoints_; ++i) left_[ch][(first + i) % kTapPoints] = right_[ch][(first + i) % kTapPoints] = 0;
        quietPoints_[ch] = uint16_t(std::min(quietPoints_[ch] + spanPoints_, kTapPoints));
    }
    points_ += uint64_t(spanPoints_);
    levelFrames_ += spanPoints_ * kTapStride;
    if (levelFrames_ < kTapLevelFrames) return;
    levelFrames_ = 0;
    level_ = peak_;
    peak_.fill(0);
}

}  // namespace playback
