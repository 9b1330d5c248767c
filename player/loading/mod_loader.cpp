// The MOD loader: 31-sample files with a signature at byte 1080, and 15-sample files without
// one. Reads the sample headers and the order list; the patterns follow the header one after
// the other, the samples follow the last pattern, and their places are recorded for the
// pattern converter and the sample loader.

#include "player/loading/byte_fields.h"
#include "player/loading/format_loaders.h"
#include "player/loading/load_context.h"
#include "player/loading/module.h"
#include "player/loading/module_file.h"
#include "player/loading/unpacked_pattern.h"

#include <algorithm>
#include <array>

namespace player {

namespace {

constexpr uint32_t kHeaderBytes = 1084;
constexpr size_t kSampleHeadersAt = 20;
constexpr size_t kSampleHeaderBytes = 30;
constexpr size_t kSignatureAt = 1080;
constexpr int kOrderEntries = 128;

struct ModLayout {
    int samples = 31;
    size_t songLengthAt = 950;
    size_t ordersAt = 952;
    uint32_t patternDataAt = 1084;
    int channels = 4;
};

constexpr ModLayout kLayout31{31, 950, 952, 1084, 4};
constexpr ModLayout kLayout15{15, 470, 472, 600, 4};

int digit(uint8_t c) { return c >= '0' && c <= '9' ? c - '0' : -1; }

// Channels announced by the signature; 0 for a signature that announces none (the
// 15-sample layout then applies).
int signatureChannels(const ByteFields& h) {
    const size_t s = kSignatureAt;
    if (h.matches(s, "M.K.", 4)) return 4;
    if (h.matches(s, "OCTA", 4) || h.matches(s, "M!K!", 4)) return 8;
    if (h.matches(s, "FLT", 3) || h.matches(s, "TDZ", 3) || h.matches(s, "EXO", 3)) return std::max(digit(h.u8(s + 3)), 0);
    if (h.matches(s + 1, "CHN", 3)) return std::max(digit(h.u8(s)), 0);
    if (h.matches(s + 2, "CH", 2)) {
        int tens = digit(h.u8(s)), ones = digit(h.u8(s + 1));
        return tens < 0 || ones < 0 ? 0 : tens * 10 + ones;
    }
    return 0;
}

ModLayout layoutOf(const ByteFields& h) {
    int channels = signatureChannels(h);
    if (channels == 0) return kLayout15;  // also "N.T." and every unknown signature
    ModLayout l = kLayout31;
    l.channels = channels;
    return l;
}

void setModDefaults(Module& m) {
    m.sourceFormat = SourceFormat::Mod;
    m.samplesSigned = true;
    m.samplesDeltaCoded = false;
    m.globalVolume = 64;
    m.initialSpeed = 6;
    m.initialTempo = 125;
    m.tickRate = 50;
    // Left, right, right, left, repeating.
    for (int c = 0; c < kMaxChannels; ++c) m.channelPanning[size_t(c)] = ((c + 1) / 2) % 2 ? 32 : -32;
}

void readSampleHeaders(const ByteFields& h, const ModLayout& l) {
    Module& m = currentModule();
    LoadContext& c = loadContext();
    for (int i = 0; i < l.samples; ++i) {
        size_t at = kSampleHeadersAt + kSampleHeaderBytes * size_t(i);
        Sample& s = m.samples[size_t(i)];
        s = Sample{};
        s.length = uint32_t(h.be16(at + 22)) * 2;
        // The finetune, eighths of a semitone -8..7 in the low nibble, picks ProTracker's
        // periods for the sample's notes; a byte above 15 is no finetune.
        uint8_t finetune = h.u8(at + 24);
        s.finetune = finetune <= 15 ? int8_t(finetune >= 8 ? finetune - 16 : finetune) : 0;
        s.c4Speed = kModC4Speed;
        s.volume = std::min<uint16_t>(h.u8(at + 25), 64);
        s.loopStart = uint32_t(h.be16(at + 26)) * 2;
        s.loopLength = uint32_t(h.be16(at + 28)) * 2;
        s.bits = 8;
        c.totalSampleBytes = addClamped(c.totalSampleBytes, s.length);
    }
}

// Every pattern named by any of the 128 entries is stored in the file, also those past the
// song length. Returns the pattern count.
uint32_t markNamedPatterns(const Module& m) {
    LoadContext& c = loadContext();
    c.patternSourceSize.fill(kPatternUnused);
    uint32_t highest = 0;
    for (int i = 0; i < kOrderEntries; ++i) {
        uint8_t p = m.orderList[size_t(i)];
        c.patternSourceSize.set(p, kPatternEmpty);
        highest = std::max<uint32_t>(highest, p);
    }
    return highest + 1;
}

void placePatternsAndSamples(const ModLayout& l) {
    Module& m = currentModule();
    LoadContext& c = loadContext();
    uint32_t patternBytes = unpackedPatternBytes(l.channels);
    c.largestSourcePattern = patternBytes;
    uint32_t sampleDataAt = l.patternDataAt + patternBytes * m.patternCount;
    uint32_t at = sampleDataAt;
    for (int i = 0; i < l.samples; ++i) {
        c.sampleFileOffset.set(i, at);
        at = addClamped(at, m.samples[size_t(i)].length);
    }
    for (uint32_t p = 0; p < m.patternCount; ++p) {
        c.patternFileOffset.set(int(p), l.patternDataAt + patternBytes * p);
        if (c.patternSourceSize.get(int(p)) != kPatternUnused) {
            c.patternSourceSize.set(int(p), uint16_t(patternBytes));
            c.patternConvertedSize.set(int(p), uint16_t(patternBytes));
            c.sourcePatternTotal += patternBytes;
        }
    }
    c.moduleExtent = addClamped(sampleDataAt, c.totalSampleBytes);
    if (c.fileSize < sampleDataAt) keepFirstError(load_error::kFileTooShort);
}

}  // namespace

void loadMod() {
    Module& m = currentModule();
    LoadContext& c = loadContext();
    playerError().clear();
    setModDefaults(m);

    std::array<uint8_t, kHeaderBytes> header{};
    {
        ModuleFile file;
        if (!openModuleFile(file, 1)) return;
        c.fileSize = moduleFileSize(file);
        if (playerError().ok()) readRecords(file, header.data(), kHeaderBytes);
        closeModuleFile(file);
    }
    if (!playerError().ok()) return;
    ByteFields h(header.data(), header.size());
    ModLayout l = layoutOf(h);
    // The Module holds 32 channels; a signature announcing more is refused as XM and MTM
    // files with more channels are.
    if (l.channels > kMaxChannels) return keepFirstError(load_error::kChannelCount);
    m.instrumentCount = uint8_t(l.samples);
    m.lastChannel = uint16_t(l.channels - 1);
    readSampleHeaders(h, l);

    uint8_t songLength = h.u8(l.songLengthAt);
    if (songLength == 0 || songLength > kOrderEntries) return keepFirstError(load_error::kSongLength);
    m.lastOrderIndex = uint8_t(songLength - 1);
    for (int i = 0; i < kOrderEntries; ++i) m.orderList[size_t(i)] = h.u8(l.ordersAt + size_t(i));
    m.patternCount = markNamedPatterns(m);
    placePatternsAndSamples(l);
    m.sampleCount = uint8_t(l.samples);
}

}  // namespace player
