#include "programs/modplay/module_info.h"

#include "platform/machine/machine.h"
#include "player/loading/load_driver.h"
#include "player/loading/module.h"
#include "programs/modplay/clock_text.h"
#include "programs/modplay/display_text.h"
#include "programs/modplay/machine_file.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <optional>

namespace modplay {

namespace {

using namespace player;

// The length an S3M slot without a sample is loaded with.
constexpr uint32_t kEmptySlot = 0xFFFFFFFF;

std::string format(const char* f, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* f, ...) {
    char buffer[512];
    va_list args;
    va_start(args, f);
    std::vsnprintf(buffer, sizeof buffer, f, args);
    va_end(args);
    return buffer;
}

const char* storageName(SampleStorage s) {
    switch (s) {
    case SampleStorage::Conventional: return "conventional memory";
    case SampleStorage::Ems: return "EMS";
    case SampleStorage::Xms: return "XMS";
    case SampleStorage::None: break;
    }
    return "none";
}

// Rows and entries of a packed Pattern, walked as playback reads it.
struct PatternShape {
    uint32_t rows = 0, entries = 0;
    bool wellFormed = true;
};

PatternShape shapeOf(const PatternSlot& slot) {
    PatternShape shape;
    const uint8_t* p = platform::pc().memory.at(slot.data);
    uint32_t at = 0;
    while (at < slot.size) {
        uint8_t flag = p[at++];
        if (flag == kRowEnd) {
            ++shape.rows;
            continue;
        }
        ++shape.entries;
        at += (flag & pattern_flag::kNoteInstrument ? 2 : 0) + (flag & pattern_flag::kVolume ? 1 : 0) +
              (flag & pattern_flag::kEffect ? 2 : 0);
    }
    shape.wellFormed = at == slot.size;
    return shape;
}

std::string describeOrders(const Module& m) {
    std::string s = format("Orders: %d\n", m.lastOrderIndex + 1);
    for (int i = 0; i <= m.lastOrderIndex; ++i) {
        uint8_t entry = m.orderList[size_t(i)];
        if (entry >= 0xFE) s += format("  %3d: marker %02X\n", i, entry);
        else if (m.sourceFormat == SourceFormat::Xm)
            s += format("  %3d: pattern %d, %d rows\n", i, entry, m.orderLastRow[size_t(i)] + 1);
        else s += format("  %3d: pattern %d\n", i, entry);
    }
    return s;
}

std::string describePatterns(const Module& m) {
    std::string s;
    int count = 0;
    for (int p = 0; p < kMaxPatterns; ++p) {
        const PatternSlot& slot = m.patterns[size_t(p)];
        if (slot.data.isNull()) continue;
        ++count;
        PatternShape shape = shapeOf(slot);
        s += format("  %3d: %u rows, %u entries, %u bytes%s\n", p, shape.rows, shape.entries, slot.size,
                    shape.wellFormed ? "" : " (damaged)");
    }
    return format("Patterns converted: %d\n", count) + s;
}

std::string describeEnvelope(const char* name, const Envelope& e) {
    if (!(e.type & envelope_type::kOn) || e.points.isNull()) return format("      %s envelope: off\n", name);
    std::string s = format("      %s envelope: %d points", name, e.pointCount);
    if (e.type & envelope_type::kSustain) s += format(", sustain at %d", e.sustainPoint);
    if (e.type & envelope_type::kLoop) s += format(", loop %d..%d", e.loopStartPoint, e.loopEndPoint);
    s += ":";
    for (int i = 0; i < e.pointCount; ++i) {
        EnvelopePoint p = envelopePoint(e, i);
        s += format(" (%u,%u)", p.x, p.y);
    }
    return s + "\n";
}

std::string describeSampleMap(const Instrument& ins) {
    if (ins.sampleMap.isNull()) return "      sample map: none (every note plays the first sample)\n";
    // Runs of notes that play the same sample.
    std::string s = "      sample map:";
    int runStart = 0;
    for (int n = 1; n <= kXmNoteCount; ++n) {
        if (n < kXmNoteCount && sampleForNote(ins, n) == sampleForNote(ins, runStart)) continue;
        s += format(" %d-%d:%d", runStart, n - 1, sampleForNote(ins, runStart) / 2 + 1);
        runStart = n;
    }
    return s + "\n";
}

// ` "name"` when the file gives one.
std::string quotedName(const std::vector<std::string>& names, int i) {
    if (i < 0 || size_t(i) >= names.size() || names[size_t(i)].empty()) return "";
    return " \"" + names[size_t(i)] + "\"";
}

std::string describeInstruments(const Module& m, const ModuleNames& names) {
    if (m.sourceFormat != SourceFormat::Xm) return format("Instruments: %d sample slots\n", m.instrumentCount);
    std::string s = format("Instruments: %d\n", m.instrumentCount);
    for (int i = 0; i < m.instrumentCount; ++i) {
        const Instrument& ins = m.instruments[size_t(i)];
        const std::string name = quotedName(names.instruments, i);
        if (ins.firstSample == kNoSample) {
            s += format("  %3d:%s no samples%s\n", i + 1, name.c_str(), m.instrumentUsed[size_t(i)] ? "" : ", unused");
            continue;
        }
        s += format("  %3d:%s first sample %d, fadeout %u%s\n", i + 1, name.c_str(), ins.firstSample / 2 + 1, ins.fadeout,
                    m.instrumentUsed[size_t(i)] ? "" : ", unused");
        s += describeSampleMap(ins);
        s += describeEnvelope("volume", ins.volumeEnvelope);
        s += describeEnvelope("panning", ins.panningEnvelope);
    }
    return s;
}

std::string describeSamples(const Module& m, const ModuleNames& names) {
    std::string s = format("Samples: %d\n", m.sampleCount);
    for (int i = 0; i < m.sampleCount; ++i) {
        const Sample& x = m.samples[size_t(i)];
        const std::string name = quotedName(names.samples, i);
        if (x.length == kEmptySlot) {
            s += format("  %3d: empty slot%s\n", i + 1, name.c_str());
            continue;
        }
        s += format("  %3d:%s length %u, stored %u, ", i + 1, name.c_str(), x.length, x.storedLength);
        // A ping-pong loop is stored unrolled, forward and then backward: twice its points.
        if (x.loops && x.pingPong && x.hasData())
            s += format("ping-pong loop %u+%u, unrolled %u+%u", x.loopStart, x.loopLength / 2, x.loopStart,
                        x.loopLength);
        else if (x.loops) s += format("loop %u+%u", x.loopStart, x.loopLength);
        else s += "no loop";
        if (x.fileBits != x.bits) s += format(", %d-bit (%d-bit in the file)", x.bits, x.fileBits);
        else s += format(", %d-bit", x.bits);
        s += format(", volume %u, C4 speed %u", x.volume, x.c4Speed);
        if (m.sourceFormat == SourceFormat::Xm)
            s += format(", finetune %d, relative note %d, panning %u", x.finetune, x.relativeNote, x.panning);
        s += x.hasData() ? "" : ", not loaded";
        s += "\n";
    }
    return s;
}

}  // namespace

const char* formatName(player::SourceFormat f) {
    switch (f) {
    case player::SourceFormat::Xm: return "XM";
    case player::SourceFormat::S3m: return "S3M";
    case player::SourceFormat::Mod: return "MOD";
    case player::SourceFormat::Mtm: return "MTM";
    case player::SourceFormat::Format669: return "669";
    case player::SourceFormat::None: break;
    }
    return "none";
}

std::string describeModule(const ModuleNames& names) {
    const Module& m = currentModule();
    std::string s = format("Format: %s%s\n", formatName(m.sourceFormat), m.linearFrequencies ? ", linear frequencies" : "");
    if (!names.title.empty()) s += "Title: " + names.title + "\n";
    if (!names.tracker.empty()) s += "Tracker: " + names.tracker + "\n";
    s += format("Channels: %d\n", m.lastChannel + 1);
    s += format("Speed %d, tempo %d (%d ticks per second), global volume %d\n", m.initialSpeed, m.initialTempo,
                m.tickRate, m.globalVolume);
    s += describeOrders(m);
    s += describePatterns(m);
    s += describeInstruments(m, names);
    s += describeSamples(m, names);
    s += format("Sample storage: %s\n", storageName(m.sampleStorage));
    if (!loadMessage().empty()) s += "Load message: " + loadMessage() + "\n";
    return s;
}

namespace {

// The length of the well-formed UTF-8 character at `at`, or 0 when the bytes there are not one.
size_t utf8Length(const std::string& text, size_t at) {
    const auto byte = [&](size_t i) { return i < text.size() ? uint8_t(text[i]) : uint8_t(0); };
    const uint8_t lead = byte(at);
    size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (length == 0) return 0;
    // The second byte's range excludes overlong forms, surrogates and code points past U+10FFFF.
    const uint8_t second = byte(at + 1);
    const uint8_t low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    const uint8_t high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    if (second < low || second > high) return 0;
    for (size_t i = 2; i < length; ++i)
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
    return length;
}

std::string jsonName(const std::vector<std::string>& names, int i) {
    return jsonString(size_t(i) < names.size() ? names[size_t(i)] : "");
}

}  // namespace

std::string jsonString(const std::string& text) {
    std::string s = "\"";
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = uint8_t(text[i]);
        if (c >= 0x80) {
            if (size_t length = utf8Length(text, i)) {
                s.append(text, i, length);
                i += length;
                continue;
            }
        }
        if (c == '"' || c == '\\') s += std::string("\\") + char(c);
        else if (c < 0x20 || c >= 0x7F) s += format("\\u%04x", c);
        else s += char(c);
        ++i;
    }
    return s + "\"";
}

std::string describeSongs(const std::vector<playback::Subsong>& songs) {
    const auto length = [](const playback::Subsong& song) {
        return song.seconds ? clockText(*song.seconds, true) + format(" (%.3f seconds)", *song.seconds)
                            : format("does not end within %d hours", int(playback::kLongestSong / 3600));
    };
    if (songs.empty()) return "";
    std::string s = "Duration: " + length(songs[0]) + "\n";
    if (songs.size() < 2) return s;
    s += format("Subsongs: %zu\n", songs.size());
    for (size_t i = 0; i < songs.size(); ++i)
        s += format("  %3zu: from order %d, ", i + 1, songs[i].firstOrder) + length(songs[i]) + "\n";
    return s;
}

std::string describeModuleJson(const std::string& file, const ModuleNames& names,
                               const std::vector<playback::Subsong>& songs) {
    // The first subsong is the song the file plays from its start.
    const double seconds = songs.empty() ? -1 : songs[0].seconds.value_or(-1);
    const Module& m = currentModule();
    std::string s = "{\"file\": " + jsonString(file) + ", \"format\": \"" + formatName(m.sourceFormat) + "\"";
    s += ", \"title\": " + jsonString(names.title) + ", \"tracker\": " + jsonString(names.tracker);
    s += format(", \"channels\": %d, \"orders\": %d, \"speed\": %d, \"tempo\": %d", m.lastChannel + 1,
                m.lastOrderIndex + 1, m.initialSpeed, m.initialTempo);
    s += seconds >= 0 ? format(", \"duration_seconds\": %.3f", seconds) : std::string(", \"duration_seconds\": null");
    s += ", \"subsongs\": [";
    for (size_t i = 0; i < songs.size(); ++i) {
        s += format("%s{\"number\": %zu, \"first_order\": %d, \"duration_seconds\": ", i ? ", " : "", i + 1,
                    songs[i].firstOrder);
        s += songs[i].seconds ? format("%.3f}", *songs[i].seconds) : std::string("null}");
    }
    s += "]";
    s += ", \"instruments\": [";
    if (m.sourceFormat == SourceFormat::Xm) {
        for (int i = 0; i < m.instrumentCount; ++i)
            s += format("%s{\"number\": %d, \"name\": ", i ? ", " : "", i + 1) + jsonName(names.instruments, i) + "}";
    }
    s += "], \"samples\": [";
    for (int i = 0; i < m.sampleCount; ++i) {
        const Sample& x = m.samples[size_t(i)];
        s += format("%s{\"number\": %d, \"name\": ", i ? ", " : "", i + 1) + jsonName(names.samples, i);
        if (x.length == kEmptySlot) s += ", \"empty\": true}";
        else
            s += format(", \"length\": %u, \"loop_start\": %u, \"loop_length\": %u, \"bits\": %d, \"volume\": %u}",
                        x.length, x.loops ? x.loopStart : 0, x.loops ? x.loopLength : 0, x.bits, x.volume);
    }
    return s + "]}";
}

namespace {

// What a failure means to the user: why the file does not play. `fileBytes`: the file's size;
// `sampleMemoryBytes`: the most sample memory the machine has.
std::string failureInWords(const player::PlayerError& error, uint64_t fileBytes, uint64_t sampleMemoryBytes) {
    const std::string words(error.text());
    if (error.space() == ErrorSpace::Card) return words;
    if (error.space() == ErrorSpace::Io) {
        switch (platform::IoResult(error.number())) {
        case platform::IoResult::FileNotFound:
        case platform::IoResult::PathNotFound: return "no such file";
        case platform::IoResult::AccessDenied: return "permission denied";
        case platform::IoResult::ReadPastEnd: return "the file could not be read";
        default: return "it cannot be loaded (" + words + ")";
        }
    }
    switch (LoadError(error.number())) {
    case LoadError::UnknownFormat:
    case LoadError::SongLength:
    case LoadError::ChannelCount:
    case LoadError::S3mNoPlayableOrder:
    case LoadError::TooManyInstruments:
    case LoadError::TooManyXmSamples: return "not a module this player knows (XM, S3M, MOD, MTM or 669), or a damaged one";
    case LoadError::XmVersion: return "an XM file older than version 1.04, which this player does not read";
    case LoadError::FileTooShort:
    case LoadError::PatternDataShort: return "the file is cut short: it ends before its patterns or samples do";
    case LoadError::S3mNotSample: return "an S3M song with AdLib (FM) instruments, which this player does not play";
    case LoadError::SampleMemory:
        // Samples come from the file: when it could not fill the memory there is, the
        // sample headers claim data that is not there.
        if (fileBytes * 2 < sampleMemoryBytes)
            return "the file is damaged: its samples claim more data than the file holds";
        return "not enough memory for the samples (more can be given with --xms or --ems)";
    case LoadError::HeapAtStart:
    case LoadError::PatternHeap:
    case LoadError::SampleBufferHeap: return "not enough conventional memory to load it";
    case LoadError::EmsAllocation:
    case LoadError::EmsMapping: return "the expanded memory (EMS) failed (try --ems 0)";
    case LoadError::OutputBuffer: return "the sound card's output buffer cannot be placed";
    default: break;
    }
    return "it cannot be loaded (" + words + ")";
}

}  // namespace

std::string loadFailure(const player::PlayerError& error, const std::string& fileName) {
    const uint64_t fileBytes = machineFileSize(fileName).value_or(0);
    const platform::MachineConfig& c = platform::pc().config;
    const uint64_t memory = (uint64_t(std::max(c.extendedKilobytes, c.expandedKilobytes)) + 640) * 1024;
    std::string s = failureInWords(error, fileBytes, memory);
    if (c.verbose) {
        s += format(" [player error %u", error.number());
        s += loadMessage().empty() ? "]" : ": " + loadMessage() + "]";
    }
    return s;
}

void loadToDescribe(const std::string& fileName, const std::string& shownName, int failureCode) {
    player::loadModule(fileName, player::kLoadOnly);
    const player::PlayerError error = player::playerError();
    if (error.ok() && player::moduleLoaded()) return;
    std::fprintf(stderr, "modplay: %s: %s\n", printableName(shownName).c_str(), loadFailure(error, fileName).c_str());
    player::releaseModule();
    platform::pc().dos.halt(failureCode);
}

}  // namespace modplay
