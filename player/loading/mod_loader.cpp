// The MOD loader: 31-sample files with a signature at byte 1080 (or at 1464 for the track
// layout), and 15-sample files without one. Reads the sample headers and the order list; the
// patterns (or the tracks) follow the header, the samples follow them, and their places are
// recorded for the pattern converter and the sample loader.

#include "player/loading/byte_fields.h"
#include "player/loading/format_loaders.h"
#include "player/loading/load_context.h"
#include "player/loading/mod_signatures.h"
#include "player/loading/module.h"
#include "player/loading/module_file.h"
#include "player/loading/unpacked_pattern.h"

#include <algorithm>
#include <array>

namespace player {

namespace {

constexpr size_t kSampleHeadersAt = 20;
constexpr size_t kSampleHeaderBytes = 30;
constexpr int kOrderEntries = 128;
constexpr size_t kTrackCountAt = 951;    // the track layout's count of tracks

struct ModLayout {
    int samples = 31;
    size_t songLengthAt = 950;
    size_t ordersAt = 952;
    uint32_t patternDataAt = 1084;
    int channels = 4;
    ModPatterns patterns = ModPatterns::Rows;
    ModSignature signature;

    // The header with the order list (and the signature): what comes before the patterns.
    uint32_t headerBytes() const { return patternDataAt; }
};

constexpr ModLayout kLayout31{31, 950, 952, 1084, 4, ModPatterns::Rows, {}};
constexpr ModLayout kLayout15{15, 470, 472, 600, 4, ModPatterns::Rows, {}};

// ProTracker's own signatures, and the 15-sample files of the Soundtrackers it grew from.
bool proTrackerFile(const ByteFields& h) {
    return h.matches(kModSignatureAt, "M.K.", 4) || h.matches(kModSignatureAt, "M!K!", 4) ||
           modSignature(h).channels == 0;
}

ModLayout layoutOf(const ByteFields& h) {
    const ModSignature signature = modSignature(h);
    if (signature.channels == 0) return kLayout15;  // also "N.T." and every unknown signature
    ModLayout l = kLayout31;
    l.channels = signature.channels;
    l.patterns = signature.patterns;
    l.patternDataAt = signature.patternDataAt;
    l.signature = signature;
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
        uint8_t finetune = modFinetune(l.signature, h.u8(at + 24));
        s.finetune = finetune <= 15 ? int8_t(finetune >= 8 ? finetune - 16 : finetune) : 0;
        s.c4Speed = kModC4Speed;
        s.volume = std::min<uint16_t>(h.u8(at + 25), 64);
        s.loopStart = uint32_t(h.be16(at + 26)) * 2;
        s.loopLength = uint32_t(h.be16(at + 28)) * 2;
        s.bits = 8;
        c.totalSampleBytes += s.length;
    }
}

// Every pattern named by any of the 128 entries is stored in the file, also those past the
// song length. Startrekker's 8-channel entries name 4-channel halves, two to a pattern. Returns
// the pattern count.
uint32_t readOrders(const ByteFields& h, const ModLayout& l) {
    Module& m = currentModule();
    LoadContext& c = loadContext();
    c.patternSourceSize.fill(kPatternUnused);
    uint32_t highest = 0;
    for (int i = 0; i < kOrderEntries; ++i) {
        uint8_t p = h.u8(l.ordersAt + size_t(i));
        if (l.patterns == ModPatterns::Flt8Halves) p /= 2;
        m.orderList[size_t(i)] = p;
        c.patternSourceSize.set(p, kPatternEmpty);
        highest = std::max<uint32_t>(highest, p);
    }
    return highest + 1;
}

// The track layout: order position i plays pattern i, made of the four tracks the position
// names. Returns the pattern count (the song length; 0 when it is not 1..128).
uint32_t readTrackOrders(const ByteFields& h, const ModLayout& l) {
    Module& m = currentModule();
    LoadContext& c = loadContext();
    c.patternSourceSize.fill(kPatternUnused);
    const uint8_t songLength = h.u8(l.songLengthAt);
    if (songLength == 0 || songLength > kOrderEntries) return 0;
    for (int i = 0; i < songLength; ++i) {
        m.orderList[size_t(i)] = uint8_t(i);
        c.patternSourceSize.set(i, kPatternEmpty);
        for (int ch = 0; ch < kModTrackChannels; ++ch)
            c.modTracks[size_t(i * kModTrackChannels + ch)] = h.u8(l.ordersAt + size_t(i * kModTrackChannels + ch));
    }
    c.modTrackCount = h.u8(kTrackCountAt);
    c.modTrackDataOffset = l.patternDataAt;
    return songLength;
}

// Where the sample data begins: after the last pattern, or after the last track.
uint64_t sampleDataOffset(const ModLayout& l, uint32_t patternCount) {
    if (l.patterns == ModPatterns::Tracks) return l.patternDataAt + uint64_t(kModTrackBytes) * loadContext().modTrackCount;
    return l.patternDataAt + uint64_t(unpackedPatternBytes(l.channels)) * patternCount;
}

void placePatternsAndSamples(const ModLayout& l) {
    Module& m = currentModule();
    LoadContext& c = loadContext();
    uint32_t patternBytes = unpackedPatternBytes(l.channels);
    c.largestSourcePattern = patternBytes;
    c.modPatterns = l.patterns;
    uint32_t sampleDataAt = uint32_t(sampleDataOffset(l, m.patternCount));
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
}

// The patterns lie before the samples: a file that ends before its sample data has nothing to
// play, whatever its song length says.
bool patternsInFile(const ModLayout& l, uint32_t patternCount) {
    const LoadContext& c = loadContext();
    return c.fileSize >= l.headerBytes() && c.fileSize >= sampleDataOffset(l, patternCount);
}

}  // namespace

void loadMod() {
    Module& m = currentModule();
    LoadContext& c = loadContext();
    playerError().clear();
    setModDefaults(m);

    std::array<uint8_t, kModHeaderBytes> header{};
    {
        ModuleFile file;
        if (!openModuleFile(file, 1)) return;
        c.fileSize = moduleFileSize(file);
        if (playerError().ok()) readRecords(file, header.data(), kModHeaderBytes);
        closeModuleFile(file);
    }
    if (!playerError().ok()) return;
    ByteFields h(header.data(), header.size());
    ModLayout l = layoutOf(h);
    m.rules = proTrackerFile(h) ? kProTrackerRules : kModRules;
    // The Module holds 32 channels; a signature announcing more is refused as XM and MTM
    // files with more channels are.
    if (l.channels > kMaxChannels) return keepFirstError(load_error::kChannelCount);
    m.instrumentCount = uint8_t(l.samples);
    m.lastChannel = uint16_t(l.channels - 1);
    readSampleHeaders(h, l);

    if (l.patterns == ModPatterns::Tracks) {
        if (c.fileSize < l.headerBytes()) return keepFirstError(load_error::kFileTooShort);
        m.patternCount = readTrackOrders(h, l);
        if (m.patternCount == 0) return keepFirstError(load_error::kSongLength);
        if (!patternsInFile(l, m.patternCount)) return keepFirstError(load_error::kFileTooShort);
        m.lastOrderIndex = uint8_t(m.patternCount - 1);
    } else {
        m.patternCount = readOrders(h, l);
        if (!patternsInFile(l, m.patternCount)) return keepFirstError(load_error::kFileTooShort);
        uint8_t songLength = h.u8(l.songLengthAt);
        if (songLength == 0 || songLength > kOrderEntries) return keepFirstError(load_error::kSongLength);
        m.lastOrderIndex = uint8_t(songLength - 1);
    }
    placePatternsAndSamples(l);
    m.sampleCount = uint8_t(l.samples);
}

}  // namespace player
