// What each channel mixed lately, for level meters and oscilloscopes: the mixer, on the
// sound interrupt, takes every channel's share of the accumulators at every eighth frame it
// mixes, keeps the last 128 of them a channel in a ring (about 23 ms at 44100 Hz) and the peak
// of each 512 frames (64 points) as the channel's level. The mixer runs up to 30 frames ahead
// of the half it fills, and so do the taps. The share is exact: the accumulators read after
// a voice less what they held before it, so the shares of a span add up to what it mixed.
//
// The interrupt path only writes fixed arrays (no allocation, no lock); the main line reads a
// copy with the sound interrupt held off by the processor's interrupt flag. Off until a
// reader turns it on: then the mixer's only cost is one flag read a span.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace playback {

inline constexpr int kTapChannels = 32;
inline constexpr int kTapStride = 8;          // frames from one kept point to the next
inline constexpr int kTapPoints = 128;        // points a channel keeps
inline constexpr int kTapLevelFrames = 512;   // frames a level is the peak of
inline constexpr int kTapLevelPoints = kTapLevelFrames / kTapStride;
// The most points a span gives: a whole half of mono frames.
inline constexpr int kTapSpanPoints = 1024 / kTapStride;

// The span's buffers after a voice was mixed into them. A buffer that no voice has written
// yet holds stale values and counts as zeros.
struct TapView {
    const int32_t* acc = nullptr;    // 2 values a frame in stereo, 1 in mono
    const int32_t* left = nullptr;   // one value a frame (stereo interpolating voices), or null
    const int32_t* right = nullptr;
    bool accValid = false;
    bool sidesValid = false;
    // Frames from here on are a part after the span's blocks: always in `acc`, and in the
    // sides too when `partSidesValid`.
    int partFrom = 1 << 30;
    bool partSidesValid = false;
};

// A copy for the main line. Values are in the output's 16-bit units (a share beyond them is
// saturated); points run oldest first.
struct TapReading {
    int channels = 0;        // the song's channel count when last mixed
    uint64_t points = 0;     // points taken since the start: moves while the song is mixed
    std::array<uint16_t, kTapChannels> level{};  // peak of |left| and |right|, 0..32767
    std::array<std::array<int16_t, kTapPoints>, kTapChannels> left{}, right{};
};

class ChannelTaps {
public:
    // Main line.
    void enable(bool on) { enabled_.store(on, std::memory_order_relaxed); }
    bool enabled() const { return enabled_.load(std::memory_order_relaxed); }
    // Copies the taps with the sound interrupt held off (on the machine the program runs on).
    void read(TapReading& out) const;

    // The mixer, on the sound interrupt: a span of `frames` frames begins (its points go on
    // every kTapStride frames from the last span's); channel `channel` has been mixed into
    // it; the span is done for channels 0..lastChannel (those not mixed in it were silent).
    void beginSpan(int frames, bool stereo);
    void voiceMixed(int channel, const TapView& view);
    void endSpan(int lastChannel);

private:
    std::atomic<bool> enabled_{false};
    // The span in progress.
    int spanPoints_ = 0;
    int firstPoint_ = 0;  // the span's frame of its first point
    int nextPoint_ = 0;   // frames from the end of the last span to the next point
    bool stereo_ = true;
    uint32_t mixed_ = 0;  // bit n: channel n was mixed in it
    std::array<int32_t, kTapSpanPoints> totalLeft_{}, totalRight_{};  // the buffers before the next voice
    // Kept.
    int channels_ = 0;
    uint64_t points_ = 0;
    int levelPoints_ = 0;  // points taken of the level in progress
    std::array<uint16_t, kTapChannels> level_{}, peak_{};
    // Each channel's peak in the levels the span in progress reaches into.
    std::array<std::array<uint16_t, 3>, kTapChannels> spanPeaks_{};
    std::array<uint16_t, kTapChannels> quietPoints_{};  // zero points in a row, up to kTapPoints
    std::array<std::array<int16_t, kTapPoints>, kTapChannels> left_{}, right_{};
};

}  // namespace playback
