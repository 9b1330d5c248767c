// Level meters under the progress line (--meters): the master level as a bar with its value
// in dB, and one column a channel, each a bar of eighths, from what the channels really mixed
// (the player's channel taps): a channel's level is its peak over the last 512 frames, the
// master's the peak of all channels' shares added up, before the card clips them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace modplay {

inline constexpr int kMeterChannels = 32;
// The quietest level a bar shows: a bar runs from -48 dB to 0 dB of the 16-bit range.
inline constexpr double kMeterFloorDb = -48;

struct MeterLevels {
    int channels = 0;                            // the song's
    std::array<uint16_t, kMeterChannels> level{};  // each channel's peak, 0..32767
    uint32_t master = 0;                         // the peak of their sum: above 32767 it clips
    uint32_t muted = 0;                          // bit n: channel n + 1 is not heard
};

// Runs on the machine: turns the channel taps on (they cost the mixer nothing while off).
void startMeters();
// Runs on the machine: the levels as the taps hold them now.
MeterLevels readMeters(uint32_t muted);

// The two lines of meters, each cut to `columns` (0: not cut): "master" with its bar and
// value, and "channels" with a column a channel in groups of four ('-' for a muted one).
std::vector<std::string> meterLines(const MeterLevels& levels, int columns);

}  // namespace modplay
