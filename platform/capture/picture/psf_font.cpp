#include "platform/capture/picture/psf_font.h"

// The web build has no zlib: its font is unpacked when the build packages it.
#if __has_include(<zlib.h>)
#include <zlib.h>
#define SKV_FONT_GZIP 1
#else
#include <fstream>
#include <iterator>
#endif

#include <array>
#include <cstdio>
#include <string_view>

namespace platform {

namespace {

constexpr uint8_t kPsf1Magic[2] = {0x36, 0x04};
constexpr uint8_t kPsf1Mode512 = 0x01, kPsf1ModeHasTable = 0x02, kPsf1ModeSequences = 0x04;
constexpr uint8_t kPsf2Magic[4] = {0x72, 0xB5, 0x4A, 0x86};
constexpr uint32_t kPsf2HasTable = 0x01;

uint32_t le32(std::span<const uint8_t> b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Decodes one UTF-8 character from the table, advancing `at`; 0xFFFFFFFF on a bad byte.
char32_t nextUtf8(std::span<const uint8_t> b, size_t& at, size_t end) {
    uint8_t lead = b[at++];
    int more = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : -1;
    if (more < 0) return 0xFFFFFFFF;
    char32_t c = more == 0 ? lead : char32_t(lead & (0x3F >> more));
    for (int i = 0; i < more; ++i) {
        if (at >= end || (b[at] & 0xC0) != 0x80) return 0xFFFFFFFF;
        c = (c << 6) | (b[at++] & 0x3F);
    }
    return c;
}

}  // namespace

std::string PsfFont::load(const std::filesystem::path& file) {
    std::vector<uint8_t> bytes;
#ifdef SKV_FONT_GZIP
    gzFile f = gzopen(file.c_str(), "rb");  // reads plain files unchanged
    if (!f) return "cannot read the font " + file.string();
    std::array<uint8_t, 16384> chunk;
    int n = 0;
    while ((n = gzread(f, chunk.data(), unsigned(chunk.size()))) > 0) bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + n);
    gzclose(f);
    if (n < 0) return "cannot read the font " + file.string();
#else
    std::ifstream in(file, std::ios::binary);
    if (!in) return "cannot read the font " + file.string();
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
#endif
    std::string e = parse(bytes);
    return e.empty() ? e : file.string() + ": " + e;
}

std::string PsfFont::parse(std::span<const uint8_t> b) {
    *this = PsfFont();
    size_t headerSize = 0, glyphBytes = 0;
    bool psf2 = false;
    if (b.size() >= 4 && std::equal(kPsf1Magic, kPsf1Magic + 2, b.begin())) {
        uint8_t mode = b[2];
        glyphCount_ = (mode & kPsf1Mode512) ? 512 : 256;
        hasTable_ = mode & (kPsf1ModeHasTable | kPsf1ModeSequences);
        width_ = 8;
        height_ = b[3];
        rowBytes_ = 1;
        glyphBytes = size_t(height_);
        headerSize = 4;
    } else if (b.size() >= 32 && std::equal(kPsf2Magic, kPsf2Magic + 4, b.begin())) {
        psf2 = true;
        headerSize = le32(b, 8);
        hasTable_ = le32(b, 12) & kPsf2HasTable;
        glyphCount_ = le32(b, 16);
        glyphBytes = le32(b, 20);
        height_ = int(le32(b, 24));
        width_ = int(le32(b, 28));
        if (width_ < 1 || width_ > 64 || height_ < 1 || height_ > 64 || headerSize < 32 || glyphCount_ > 65536)
            return "implausible glyph size in the PSF2 header";
        rowBytes_ = size_t(width_ + 7) / 8;
        if (glyphBytes != rowBytes_ * size_t(height_)) return "the PSF2 glyph size does not match its width and height";
    } else {
        return "not a PC Screen Font (PSF1 or PSF2)";
    }
    if (height_ < 1) return "glyphs of no height";
    size_t bitmapEnd = headerSize + glyphCount_ * glyphBytes;
    if (bitmapEnd > b.size()) return "the font ends inside its glyphs";
    bitmaps_.assign(b.begin() + long(headerSize), b.begin() + long(bitmapEnd));
    if (!hasTable_) return {};
    size_t at = bitmapEnd;
    for (size_t glyph = 0; glyph < glyphCount_ && at < b.size(); ++glyph) {
        bool inSequence = false;  // characters after a sequence mark combine; only singles map
        if (psf2) {
            while (at < b.size() && b[at] != 0xFF) {
                if (b[at] == 0xFE) {
                    inSequence = true;
                    ++at;
                    continue;
                }
                char32_t c = nextUtf8(b, at, b.size());
                if (c == 0xFFFFFFFF) return "bad UTF-8 in the Unicode table";
                if (!inSequence) glyphs_.try_emplace(c, int(glyph));
            }
            ++at;
        } else {
            for (; at + 1 < b.size(); at += 2) {
                uint16_t c = uint16_t(b[at] | b[at + 1] << 8);
                if (c == 0xFFFF) break;
                if (c == 0xFFFE) inSequence = true;
                else if (!inSequence) glyphs_.try_emplace(char32_t(c), int(glyph));
            }
            at += 2;
        }
    }
    return {};
}

int PsfFont::glyphFor(char32_t codePoint) const {
    if (!hasTable_) return codePoint < glyphCount_ ? int(codePoint) : -1;
    auto it = glyphs_.find(codePoint);
    return it == glyphs_.end() ? -1 : it->second;
}

std::filesystem::path findConsoleFont() {
    // The build's list: paths separated by ';'.
    const std::string_view candidates = SKV_CONSOLE_FONTS;
    for (size_t start = 0; start < candidates.size();) {
        size_t end = candidates.find(';', start);
        if (end == std::string_view::npos) end = candidates.size();
        const std::filesystem::path candidate(candidates.substr(start, end - start));
        std::error_code ec;
        if (!candidate.empty() && std::filesystem::exists(candidate, ec)) return candidate;
        start = end + 1;
    }
    return {};
}

}  // namespace platform
