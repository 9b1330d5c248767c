#include "tools/modplay/module_info.h"

#include "player/loading/load_driver.h"
#include "player/loading/module.h"

#include "platform/machine.h"

#include <cstdarg>
#include <cstdio>

namespace modplay {

namespace {

using namespace player;

std::string format(const char* f, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* f, ...) {
    char buffer[512];
    va_list args;
    va_start(args, f);
    std::vsnprintf(buffer, sizeof buffer, f, args);
    va_end(args);
    return buffer;
}

const char* formatName(SourceFormat f) {
    switch (f) {
    case SourceFormat::Xm: return "XM";
    case SourceFormat::S3m: return "S3M";
    case SourceFormat::Mod: return "MOD";
    case SourceFormat::Mtm: return "MTM";
    case SourceFormat::Format669: return "669";
    case SourceFormat::None: break;
    }
    return "none";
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
        s += format(" %d-%d:%d", runStart, n - 1, sampleForNote(ins, runStart) / 2);
        runStart = n;
    }
    return s + "\n";
}

std::string describeInstruments(const Module& m) {
    if (m.sourceFormat != SourceFormat::Xm) return format("Instruments: %d sample slots\n", m.instrumentCount);
    std::string s = format("Instruments: %d\n", m.instrumentCount);
    for (int i = 0; i < m.instrumentCount; ++i) {
        const Instrument& ins = m.instruments[size_t(i)];
        if (ins.firstSample == kNoSample) {
            s += format("  %3d: no samples%s\n", i + 1, m.instrumentUsed[size_t(i)] ? "" : ", unused");
            continue;
        }
        s += format("  %3d: first sample %d, fadeout %u%s\n", i + 1, ins.firstSample / 2, ins.fadeout,
                    m.instrumentUsed[size_t(i)] ? "" : ", unused");
        s += describeSampleMap(ins);
        s += describeEnvelope("volume", ins.volumeEnvelope);
        s += describeEnvelope("panning", ins.panningEnvelope);
    }
    return s;
}

std::string describeSamples(const Module& m) {
    std::string s = format("Samples: %d\n", m.sampleCount);
    for (int i = 0; i < m.sampleCount; ++i) {
        const Sample& x = m.samples[size_t(i)];
        s += format("  %3d: length %u, stored %u, ", i, x.length, x.storedLength);
        // A ping-pong loop is stored unrolled, forward and then backward without repeating its
        // turning points: 2 x points - 2.
        if (x.loops && x.pingPong && x.hasData())
            s += format("ping-pong loop %u+%u, unrolled %u+%u", x.loopStart, x.loopLength / 2 + 1, x.loopStart,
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

std::string errorText(const player::PlayerError& error) { return std::string(error.text()); }

std::string describeModule() {
    const Module& m = currentModule();
    std::string s = format("Format: %s%s\n", formatName(m.sourceFormat), m.linearFrequencies ? ", linear frequencies" : "");
    s += format("Channels: %d\n", m.lastChannel + 1);
    s += format("Speed %d, tempo %d (%d ticks per second), global volume %d\n", m.initialSpeed, m.initialTempo,
                m.tickRate, m.globalVolume);
    s += describeOrders(m);
    s += describePatterns(m);
    s += describeInstruments(m);
    s += describeSamples(m);
    s += format("Sample storage: %s\n", storageName(m.sampleStorage));
    if (!loadMessage().empty()) s += "Load message: " + loadMessage() + "\n";
    return s;
}

std::string describeFailure(const player::PlayerError& error) {
    std::string s = format("error %u: %s\n", error.number(), errorText(error).c_str());
    if (!loadMessage().empty()) s += "Load message: " + loadMessage() + "\n";
    return s;
}

}  // namespace modplay
