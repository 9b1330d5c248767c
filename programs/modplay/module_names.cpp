#include "programs/modplay/module_names.h"

#include "platform/machine/code_page_437.h"
#include "programs/modplay/machine_file.h"
#include "programs/modplay/tracker_name.h"

#include <cctype>

namespace modplay {

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t read16(const Bytes& b, size_t at) { return at + 2 <= b.size() ? uint32_t(b[at] | b[at + 1] << 8) : 0; }
uint32_t read32(const Bytes& b, size_t at) {
    return at + 4 <= b.size() ? read16(b, at) | read16(b, at + 2) << 16 : 0;
}

void appendUtf8(std::string& s, char32_t c) {
    if (c < 0x80) {
        s += char(c);
    } else if (c < 0x800) {
        s += char(0xC0 | c >> 6);
        s += char(0x80 | (c & 0x3F));
    } else {
        s += char(0xE0 | c >> 12);
        s += char(0x80 | (c >> 6 & 0x3F));
        s += char(0x80 | (c & 0x3F));
    }
}

// A name field as UTF-8: the bytes are the PC's code page 437, as the trackers showed them;
// control bytes become spaces, so a name cannot drive the terminal it is printed on.
std::string text(const Bytes& b, size_t at, size_t length) {
    std::string s;
    for (size_t i = at; i < at + length && i < b.size() && b[i] != 0; ++i) {
        const uint8_t c = b[i];
        appendUtf8(s, c < 0x20 || c == 0x7F ? U' ' : platform::cp437ToUnicode(c));
    }
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

void readXm(const Bytes& b, ModuleNames& names) {
    names.title = text(b, 17, 20);
    const uint32_t patterns = read16(b, 70), instruments = read16(b, 72);
    uint64_t at = 60 + uint64_t(read32(b, 60));
    for (uint32_t p = 0; p < patterns && at < b.size(); ++p) at += uint64_t(read32(b, at)) + read16(b, at + 7);
    for (uint32_t i = 0; i < instruments && at < b.size(); ++i) {
        names.instruments.push_back(text(b, at + 4, 22));
        const uint32_t samples = read16(b, at + 27);
        const uint32_t sampleHeader = samples ? read32(b, at + 29) : 0;
        const uint32_t headerSize = read32(b, at);
        if (headerSize == 0) break;
        at += headerSize;
        uint64_t data = 0;
        for (uint32_t s = 0; s < samples && at < b.size(); ++s, at += sampleHeader) {
            names.samples.push_back(text(b, at + 18, 22));
            data += read32(b, at);
        }
        at += data;
    }
}

void readS3m(const Bytes& b, ModuleNames& names) {
    names.title = text(b, 0, 28);
    const uint32_t orders = read16(b, 0x20), instruments = read16(b, 0x22);
    for (uint32_t i = 0; i < instruments; ++i) {
        const size_t at = size_t(read16(b, 0x60 + orders + 2 * i)) * 16;
        names.samples.push_back(text(b, at + 0x30, 28));
    }
}

void readMod(const Bytes& b, ModuleNames& names) {
    names.title = text(b, 0, 20);
    // 31 sample slots when the file has a signature at 1080, 15 in the oldest files.
    const bool signature = b.size() >= 1084 && std::isprint(b[1080]) && std::isprint(b[1081]) &&
                           std::isprint(b[1082]) && std::isprint(b[1083]);
    for (int i = 0; i < (signature ? 31 : 15); ++i) names.samples.push_back(text(b, 20 + size_t(i) * 30, 22));
}

void readMtm(const Bytes& b, ModuleNames& names) {
    names.title = text(b, 4, 20);
    const uint32_t samples = b.size() > 30 ? b[30] : 0;
    for (uint32_t i = 0; i < samples; ++i) names.samples.push_back(text(b, 66 + size_t(i) * 37, 22));
}

void read669(const Bytes& b, ModuleNames& names) {
    // The song message: three lines of 36 characters, the first taken as the title.
    names.title = text(b, 2, 36);
    const uint32_t samples = b.size() > 110 ? b[110] : 0;
    for (uint32_t i = 0; i < samples; ++i) names.samples.push_back(text(b, 0x1F1 + size_t(i) * 25, 13));
}

}  // namespace

ModuleNames readNames(const std::string& fileName, player::SourceFormat format) {
    const Bytes bytes = readMachineFile(fileName);
    ModuleNames names;
    names.tracker = trackerName(bytes, format);
    switch (format) {
    case player::SourceFormat::Xm: readXm(bytes, names); break;
    case player::SourceFormat::S3m: readS3m(bytes, names); break;
    case player::SourceFormat::Mod: readMod(bytes, names); break;
    case player::SourceFormat::Mtm: readMtm(bytes, names); break;
    case player::SourceFormat::Format669: read669(bytes, names); break;
    case player::SourceFormat::None: break;
    }
    return names;
}

}  // namespace modplay
