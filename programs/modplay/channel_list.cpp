#include "programs/modplay/channel_list.h"

#include <cctype>

namespace modplay {

namespace {

// A channel number at `at`, moving past it; nothing when there is none or it is out of range.
std::optional<int> channelAt(const std::string& text, size_t& at) {
    size_t start = at;
    long value = 0;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) && at - start < 3)
        value = value * 10 + (text[at++] - '0');
    if (at == start || (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])))) return std::nullopt;
    if (value < 1 || value > kListedChannels) return std::nullopt;
    return int(value);
}

}  // namespace

std::optional<uint32_t> parseChannelList(const std::string& text, std::string& error) {
    uint32_t mask = 0;
    size_t at = 0;
    auto bad = [&] {
        error = "\"" + text + "\" is not a list of channels 1 to " + std::to_string(kListedChannels) +
                " (such as 1,3-4)";
        return std::nullopt;
    };
    for (;;) {
        std::optional<int> first = channelAt(text, at), last = first;
        if (!first) return bad();
        if (at < text.size() && text[at] == '-') {
            ++at;
            last = channelAt(text, at);
            if (!last || *last < *first) return bad();
        }
        for (int c = *first; c <= *last; ++c) mask |= 1u << (c - 1);
        if (at == text.size()) break;
        if (text[at++] != ',') return bad();
    }
    return mask;
}

std::string channelListText(uint32_t mask) {
    std::string text;
    for (int c = 0; c < kListedChannels;) {
        if (!(mask >> c & 1)) {
            ++c;
            continue;
        }
        int end = c;
        while (end + 1 < kListedChannels && (mask >> (end + 1) & 1)) ++end;
        if (!text.empty()) text += ',';
        text += std::to_string(c + 1);
        if (end > c) text += (end == c + 1 ? "," : "-") + std::to_string(end + 1);
        c = end + 1;
    }
    return text;
}

}  // namespace modplay
