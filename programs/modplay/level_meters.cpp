#include "programs/modplay/level_meters.h"

#include "player/playback/channel_taps.h"
#include "player/playback/player_state.h"
#include "programs/modplay/display_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace modplay {

namespace {

constexpr int kFullScale = 32767;
constexpr int kMasterBarColumns = 32;

// Eighths of a bar for a level: 0 for silence, 1 at the floor, 8 at full scale.
int eighths(uint32_t level, int cells) {
    if (level == 0) return 0;
    const double db = 20 * std::log10(double(level) / kFullScale);
    const double part = std::clamp((db - kMeterFloorDb) / -kMeterFloorDb, 0.0, 1.0);
    return std::max(1, int(std::lround(part * 8 * cells)));
}

// Block elements: U+2581..U+2588 stand on the line (a channel's column), U+258F..U+2589 fill
// it from the left (the master's bar).
std::string upright(int eighth) {
    if (eighth <= 0) return " ";
    return {char(0xE2), char(0x96), char(0x80 + std::min(eighth, 8))};
}

std::string across(int eighths, int cells) {
    static const char* const kParts[] = {"", "\u258F", "\u258E", "\u258D", "\u258C", "\u258B", "\u258A", "\u2589"};
    std::string bar;
    for (int i = 0; i < eighths / 8; ++i) bar += "\u2588";
    bar += kParts[eighths % 8];
    const int used = eighths / 8 + (eighths % 8 != 0);
    bar.append(size_t(std::max(cells - used, 0)), ' ');
    return bar;
}

std::string decibels(uint32_t level) {
    if (level == 0) return "  -inf dB";
    char text[24];
    std::snprintf(text, sizeof text, "%6.1f dB", 20 * std::log10(double(level) / kFullScale));
    return text;
}

}  // namespace

void startMeters() { playback::playerState().taps.enable(true); }

MeterLevels readMeters(uint32_t muted) {
    playback::TapReading reading;
    playback::playerState().taps.read(reading);
    MeterLevels levels;
    levels.channels = std::min(reading.channels, kMeterChannels);
    levels.muted = muted;
    for (int ch = 0; ch < levels.channels; ++ch) levels.level[size_t(ch)] = reading.level[size_t(ch)];
    // The mix: every channel's shares added up, point by point.
    for (int i = 0; i < playback::kTapPoints; ++i) {
        int32_t left = 0, right = 0;
        for (int ch = 0; ch < levels.channels; ++ch) {
            left += reading.left[size_t(ch)][size_t(i)];
            right += reading.right[size_t(ch)][size_t(i)];
        }
        levels.master = std::max({levels.master, uint32_t(std::abs(left)), uint32_t(std::abs(right))});
    }
    return levels;
}

std::vector<std::string> meterLines(const MeterLevels& levels, int columns) {
    std::string master = "master   " + across(eighths(levels.master, kMasterBarColumns), kMasterBarColumns) + " " +
                         decibels(std::min<uint32_t>(levels.master, kFullScale)) +
                         (levels.master > kFullScale ? "  clip" : "");
    std::string channels = "channels ";
    for (int ch = 0; ch < levels.channels; ++ch) {
        if (ch > 0 && ch % 4 == 0) channels += ' ';
        channels += (levels.muted >> ch & 1) ? "-" : upright(eighths(levels.level[size_t(ch)], 1));
    }
    if (columns > 0) {
        master = cutToColumns(master, columns);
        channels = cutToColumns(channels, columns);
    }
    return {master, channels};
}

}  // namespace modplay
