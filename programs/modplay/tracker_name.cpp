#include "programs/modplay/tracker_name.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace modplay {

namespace {

using Bytes = std::vector<uint8_t>;

std::string field(const Bytes& b, size_t at, size_t length) {
    std::string s;
    for (size_t i = at; i < at + length && i < b.size() && b[i] != 0; ++i)
        s += std::isprint(b[i]) ? char(b[i]) : ' ';
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string version(unsigned major, unsigned minor) {
    char text[16];
    std::snprintf(text, sizeof text, "%u.%02X", major, minor);
    return text;
}

std::string xmTracker(const Bytes& b) {
    const std::string name = field(b, 38, 20);
    // FastTracker 2 writes "FastTracker v2.00" with version 1.04; so do several others that
    // save as it does, which only the version fields beyond the header would tell apart.
    if (name.rfind("FastTracker v2.00", 0) == 0 || name.rfind("FastTracker v 2.00", 0) == 0)
        return "FastTracker 2";
    return name;
}

// The "created with tracker / version" word of the S3M header: the tracker in its top four
// bits, the version below.
std::string s3mTracker(const Bytes& b) {
    if (b.size() < 0x2A) return "";
    const unsigned cwt = b[0x28] | b[0x29] << 8;
    const unsigned major = cwt >> 8 & 0x0F, minor = cwt & 0xFF;
    switch (cwt >> 12) {
    case 1: return "Scream Tracker " + version(major, minor);
    case 2: return "Imago Orpheus " + version(major, minor);
    case 3: return "Impulse Tracker " + version(major, minor);
    case 4: return "Schism Tracker";
    case 5: return "OpenMPT";
    case 6: return "BeRoTracker";
    case 7: return "Creamtracker";
    default: return "";
    }
}

std::string modTracker(const Bytes& b) {
    const std::string tag = b.size() >= 1084 ? std::string(b.begin() + 1080, b.begin() + 1084) : "";
    if (tag == "M.K." || tag == "M!K!") return "ProTracker/NoiseTracker";
    if (tag == "M&K!" || tag == "N.T.") return "NoiseTracker";
    if (tag == "FLT4" || tag == "FLT8") return "StarTrekker";
    if (tag == "CD81" || tag == "OKTA") return "Oktalyzer";
    if (tag.size() == 4 && std::isdigit(uint8_t(tag[0])) && tag.substr(1) == "CHN")
        return tag[0] == '6' || tag[0] == '8' ? "FastTracker 1" : "FastTracker 2";
    if (tag.size() == 4 && std::isdigit(uint8_t(tag[0])) && std::isdigit(uint8_t(tag[1])) && tag.substr(2) == "CH")
        return "FastTracker 2";
    if (tag.size() == 4 && tag.substr(0, 3) == "TDZ") return "TakeTracker";
    // Without a signature: the 15-sample files of the first Soundtracker.
    if (tag.size() < 4 || !std::isprint(uint8_t(tag[0])) || !std::isprint(uint8_t(tag[3])))
        return "Ultimate Soundtracker";
    return "";
}

}  // namespace

std::string trackerName(const Bytes& b, player::SourceFormat format) {
    switch (format) {
    case player::SourceFormat::Xm: return xmTracker(b);
    case player::SourceFormat::S3m: return s3mTracker(b);
    case player::SourceFormat::Mod: return modTracker(b);
    case player::SourceFormat::Mtm:
        return b.size() > 3 ? "MultiTracker " + std::to_string(b[3] >> 4) + "." + std::to_string(b[3] & 0x0F) : "";
    case player::SourceFormat::Format669:
        if (b.size() >= 2 && b[0] == 'i' && b[1] == 'f') return "Composer 669";
        if (b.size() >= 2 && b[0] == 'J' && b[1] == 'N') return "UNIS 669";
        return "";
    case player::SourceFormat::None: break;
    }
    return "";
}

std::string trackerName(const std::filesystem::path& file, player::SourceFormat format) {
    std::ifstream in(file, std::ios::binary);
    Bytes header(1084);
    in.read(reinterpret_cast<char*>(header.data()), std::streamsize(header.size()));
    header.resize(size_t(in.gcount()));
    return trackerName(header, format);
}

}  // namespace modplay
