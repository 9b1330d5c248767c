#include "player/loading/mod_signatures.h"

#include <algorithm>

namespace player {

namespace {

constexpr uint32_t kDigitalTrackerPatternsAt = 1088;

struct KnownSignature {
    const char* text;
    ModSignature says;
};

constexpr KnownSignature kSignatures[] = {
    {"M.K.", {4, ModPatterns::Rows, 1084}},                        // ProTracker
    {"M&K!", {4, ModPatterns::Rows, 1084, true}},                  // NoiseTracker
    {"FEST", {4, ModPatterns::Rows, 1084, true}},                  // His Master's NoiseTracker
    {"M!K!", {8, ModPatterns::Rows, 1084}},                        // ProTracker, more than 64 patterns
    {"OCTA", {8, ModPatterns::Rows, 1084}},                        // Oktalyzer
    {"CD81", {8, ModPatterns::Rows, 1084}},                        // Octalyser (Atari)
    {"CD61", {6, ModPatterns::Rows, 1084}},                        // Octalyser (Atari)
    {"FA04", {4, ModPatterns::Rows, kDigitalTrackerPatternsAt}},   // Digital Tracker (Atari Falcon)
    {"FA06", {6, ModPatterns::Rows, kDigitalTrackerPatternsAt}},
    {"FA08", {8, ModPatterns::Rows, kDigitalTrackerPatternsAt}},
    {"FLT8", {8, ModPatterns::Flt8Halves, 1084}},                  // Startrekker, 8 channels
};

// At byte 1464, after an order list of 128 positions of four track numbers.
constexpr const char* kTrackSignatures[] = {
    "MTN\0",  // Soundtracker 2.6
    "IT10",   // Ice Tracker
};

int digit(uint8_t c) { return c >= '0' && c <= '9' ? c - '0' : -1; }

bool hasTrackSignature(const ByteFields& h) {
    return std::any_of(std::begin(kTrackSignatures), std::end(kTrackSignatures),
                       [&](const char* s) { return h.matches(kTrackSignatureAt, s, 4); });
}

}  // namespace

bool hasModSignature(const ByteFields& h) {
    const size_t s = kModSignatureAt;
    for (const KnownSignature& k : kSignatures) {
        if (h.matches(s, k.text, 4)) return true;
    }
    if (h.matches(s, "N.T.", 4)) return true;
    for (const char* prefix : {"FLT", "TDZ", "EXO"}) {
        if (h.matches(s, prefix, 3)) return true;
    }
    return h.matches(s + 1, "CHN", 3) || h.matches(s + 2, "CH", 2) || hasTrackSignature(h);
}

ModSignature modSignature(const ByteFields& h) {
    const size_t s = kModSignatureAt;
    for (const KnownSignature& k : kSignatures) {
        if (h.matches(s, k.text, 4)) return k.says;
    }
    ModSignature rows;
    if (h.matches(s, "FLT", 3) || h.matches(s, "TDZ", 3) || h.matches(s, "EXO", 3)) {
        rows.channels = std::max(digit(h.u8(s + 3)), 0);
    } else if (h.matches(s + 1, "CHN", 3)) {
        rows.channels = std::max(digit(h.u8(s)), 0);
    } else if (h.matches(s + 2, "CH", 2)) {
        const int tens = digit(h.u8(s)), ones = digit(h.u8(s + 1));
        rows.channels = tens < 0 || ones < 0 ? 0 : tens * 10 + ones;
    } else if (hasTrackSignature(h)) {
        return {4, ModPatterns::Tracks, kModHeaderBytes};
    }
    return rows;
}

uint8_t modFinetune(const ModSignature& signature, uint8_t b) {
    if (!signature.halvedDownwardFinetunes) return b;
    return uint8_t(-((int(b) + 1) / 2)) & 0x0F;
}

}  // namespace player
