// Lists of channels as a person writes them, "1,3-4": channel numbers from 1, single or as
// ranges, turned into a mask (bit n for channel n + 1) and back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace modplay {

inline constexpr int kListedChannels = 32;

// The mask of the channels listed, or why the text is not a list of channels 1..32 (in
// `error`).
std::optional<uint32_t> parseChannelList(const std::string& text, std::string& error);
// The shortest list for a mask: "1,3-4"; empty for none.
std::string channelListText(uint32_t mask);

}  // namespace modplay
