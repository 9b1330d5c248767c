#include "programs/modplay/pattern_text.h"

#include "platform/machine/machine.h"
#include "player/loading/load_driver.h"
#include "programs/modplay/display_text.h"
#include "programs/modplay/module_info.h"
#include "programs/modplay/playback_session.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace modplay {

namespace {

using player::SourceFormat;
namespace fx = player::effect;

std::string hex(unsigned value, int digits) {
    char text[8];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

std::string decimal(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02u", value % 100);
    return text;
}

// A command letter (or digit) and its two-digit parameter.
std::string command(char letter, unsigned parameter) { return letter + hex(parameter & 0xFF, 2); }

// MOD's extended commands in S3M's words: the loader's translation, backwards.
std::string s3mExtended(uint8_t parameter) {
    const unsigned x = parameter & 0x0F;
    switch (parameter >> 4) {
    case 0x1: return command('F', 0xF0 | x);  // fine portamento up
    case 0x2: return command('E', 0xF0 | x);  // fine portamento down
    case 0x3: return command('S', 0x10 | x);
    case 0x4: return command('S', 0x30 | x);
    case 0x6: return command('S', 0xB0 | x);
    case 0x7: return command('S', 0x40 | x);
    case 0xA: return command('D', (x << 4) | 0x0F);  // fine volume slide up
    case 0xB: return command('D', 0xF0 | x);         // fine volume slide down
    case 0xC: return command('S', 0xC0 | x);
    case 0xD: return command('S', 0xD0 | x);
    case 0xE: return command('S', 0xE0 | x);
    default: return "...";  // a sub-command the loader dropped: nothing plays
    }
}

std::string s3mEffect(int code, uint8_t p) {
    switch (code) {
    case fx::kSetSpeed: return command('A', p);
    case fx::kPositionJump: return command('B', p);
    case fx::kPatternBreak: return command('C', p);
    case fx::kVolumeSlide: return command('D', p);
    case fx::kPortamentoDown: return command('E', p);
    case fx::kExtraFinePortamentoDown: return command('E', 0xE0 | (p & 0x0F));
    case fx::kPortamentoUp: return command('F', p);
    case fx::kExtraFinePortamentoUp: return command('F', 0xE0 | (p & 0x0F));
    case fx::kTonePortamento: return command('G', p);
    case fx::kVibrato: return command('H', p);
    case fx::kTremor: return command('I', p);
    case fx::kS3mArpeggio: return command('J', p);
    case fx::kVibratoVolumeSlide: return command('K', p);
    case fx::kTonePortamentoVolumeSlide: return command('L', p);
    case fx::kSampleOffset: return command('O', p);
    case fx::kRetrigger: return command('Q', p);
    case fx::kTremolo: return command('R', p);
    case fx::kExtended: return s3mExtended(p);
    case fx::kSetPanning16: return command('S', 0x80 | (p & 0x0F));
    case fx::kSetTempo: return command('T', p);
    case fx::kFineVibrato: return command('U', p);
    case fx::kSetGlobalVolume: return command('V', p);
    case fx::kSetPanning: return command('X', p);
    default: return "...";  // dropped by the loader (0xFF): nothing plays
    }
}

std::string xmEffect(int code, uint8_t p) {
    if (code <= 0x0F) return command(hex(unsigned(code), 1)[0], p);
    switch (code) {
    case fx::kSetGlobalVolume: return command('G', p);
    case fx::kGlobalVolumeSlide: return command('H', p);
    case fx::kKeyOff: return command('K', p);
    case fx::kSetEnvelopePosition: return command('L', p);
    case fx::kPanningSlide: return command('P', p);
    // The loader keeps the interval less one.
    case fx::kRetrigger: return command('R', (p & 0xF0) | std::min(0x0F, (p & 0x0F) + 1));
    case fx::kTremor: return command('T', p);
    case fx::kExtraFinePortamentoUp: return command('X', 0x10 | (p & 0x0F));
    case fx::kExtraFinePortamentoDown: return command('X', 0x20 | (p & 0x0F));
    default: return command('?', p);
    }
}

// 669's commands a to f with their one-digit value.
std::string effect669(int code, uint8_t p) {
    switch (code) {
    case fx::kPortamentoUp: return command('A', p & 0x0F);
    case fx::kPortamentoDown: return command('B', p & 0x0F);
    case fx::kTonePortamento: return command('C', p & 0x0F);
    // Frequency adjust: up by x (0..7) or down, kept as 16 - x.
    case fx::kExtended: return command('D', (p >> 4) == 0x1 ? p & 0x0F : (16 - (p & 0x0F)) & 0x0F);
    case fx::kVibrato: return command('E', p & 0x0F);
    case fx::kSetSpeedTempo: return command('F', p & 0x0F);
    default: return command('?', p);
    }
}

// The Pattern of an order position and its bytes; null for a marker position.
const uint8_t* patternBytes(int order, uint32_t& size) {
    const player::Module& m = player::currentModule();
    const platform::FarPtr at = m.orderPatterns[size_t(order)];
    size = 0;
    if (at.isNull()) return nullptr;
    const player::PatternSlot& named = m.patterns[m.orderList[size_t(order)]];
    if (named.data == at) {
        size = named.size;
    } else {
        for (const player::PatternSlot& slot : m.patterns)
            if (slot.data == at) size = slot.size;
    }
    return platform::pc().memory.flat(at.linear(), std::max<uint32_t>(size, 1));
}

// Reads one row's entries from `at`, a cell per channel (a second entry of a channel adds its
// fields to the first); returns the offset after the row's end.
uint32_t readRow(const uint8_t* bytes, uint32_t size, uint32_t at, std::vector<PatternCell>& cells) {
    namespace flag = player::pattern_flag;
    auto next = [&]() -> uint8_t { return at < size ? bytes[at++] : 0; };
    for (;;) {
        const uint8_t f = next();
        if (f == player::kRowEnd) return at;
        PatternCell ignored;
        const size_t channel = f & flag::kChannelMask;
        PatternCell& cell = channel < cells.size() ? cells[channel] : ignored;
        if (f & flag::kNoteInstrument) {
            cell.note = next();
            cell.instrument = next();
        }
        if (f & flag::kVolume) cell.volume = next();
        if (f & flag::kEffect) {
            cell.effect = next();
            cell.parameter = next();
        }
    }
}

int orderRowCount(int order) {
    const player::Module& m = player::currentModule();
    return m.sourceFormat == SourceFormat::Xm ? m.orderLastRow[size_t(order)] + 1 : player::kDefaultRows;
}

int channelCount() { return std::min(player::currentModule().lastChannel + 1, player::kMaxChannels); }

// The distinct patterns of the order list, by number, each with the first position naming it.
std::map<int, int> namedPatterns() {
    std::map<int, int> firstOrder;
    const player::Module& m = player::currentModule();
    for (int k = 0; k <= m.lastOrderIndex; ++k)
        if (auto p = orderPattern(k)) firstOrder.emplace(*p, k);
    return firstOrder;
}

}  // namespace

std::string noteText(uint8_t note, SourceFormat format) {
    static const char* const names[12] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
    if (note == player::kNoNote) return "...";
    if (note == player::kKeyOff) return format == SourceFormat::S3m ? "^^^" : "===";
    const int index = note / 2;
    if (index >= player::kNoteCount) return "???";
    return std::string(names[index % 12]) + char('0' + index / 12);
}

std::string instrumentText(uint8_t instrument, SourceFormat format) {
    if (instrument == player::kNoInstrument) return "..";
    const unsigned number = instrument / 2u + 1;
    return format == SourceFormat::S3m || format == SourceFormat::Format669 ? decimal(number) : hex(number, 2);
}

std::string volumeText(int volume, SourceFormat format) {
    if (volume < 0) return "..";
    const unsigned v = unsigned(volume) & 0xFF;
    switch (format) {
    case SourceFormat::Xm: {
        if (v < 0x10) return "..";
        if (v <= 0x5F) return hex(v - 0x10, 2);
        static const char commands[] = "-+DUSVPLRM";  // 0x6x .. 0xFx
        return std::string(1, commands[(v >> 4) - 6]) + hex(v & 0x0F, 1);
    }
    // The loader's volume v = 64 n / 15 of the nibble n, backwards.
    case SourceFormat::Format669: return hex((std::min(v, 64u) * 15 + 63) / 64, 2);
    default: return decimal(std::min(v, 99u));
    }
}

std::string effectText(int effect, uint8_t parameter, SourceFormat format) {
    if (effect < 0 || (effect == fx::kArpeggio && parameter == 0)) return "...";
    switch (format) {
    case SourceFormat::S3m: return s3mEffect(effect, parameter);
    case SourceFormat::Xm: return xmEffect(effect, parameter);
    case SourceFormat::Format669: return effect669(effect, parameter);
    default: return effect <= 0x0F ? command(hex(unsigned(effect), 1)[0], parameter) : command('?', parameter);
    }
}

std::string cellText(const PatternCell& cell, SourceFormat format) {
    return noteText(cell.note, format) + ' ' + instrumentText(cell.instrument, format) + ' ' +
           volumeText(cell.volume, format) + ' ' + effectText(cell.effect, cell.parameter, format);
}

std::optional<int> orderPattern(int order) {
    const player::Module& m = player::currentModule();
    if (order < 0 || order > m.lastOrderIndex || m.orderPatterns[size_t(order)].isNull()) return std::nullopt;
    return m.orderList[size_t(order)];
}

std::optional<std::vector<std::vector<PatternCell>>> orderCells(int order) {
    if (!orderPattern(order)) return std::nullopt;
    uint32_t size = 0;
    const uint8_t* bytes = patternBytes(order, size);
    if (bytes == nullptr) return std::nullopt;
    std::vector<std::vector<PatternCell>> rows(size_t(orderRowCount(order)), std::vector<PatternCell>(size_t(channelCount())));
    uint32_t at = 0;
    for (std::vector<PatternCell>& row : rows) at = readRow(bytes, size, at, row);
    return rows;
}

std::vector<std::vector<std::string>> orderRowsText(int order) {
    std::vector<std::vector<std::string>> text;
    const SourceFormat format = player::currentModule().sourceFormat;
    if (auto rows = orderCells(order)) {
        for (const std::vector<PatternCell>& row : *rows) {
            std::vector<std::string>& line = text.emplace_back();
            for (const PatternCell& cell : row) line.push_back(cellText(cell, format));
        }
    }
    return text;
}

std::string orderRowsJson(int order) {
    std::string out = "[";
    bool firstRow = true;
    for (const auto& row : orderRowsText(order)) {
        out += firstRow ? "[" : ",[";
        firstRow = false;
        for (size_t c = 0; c < row.size(); ++c) out += (c ? ",\"" : "\"") + row[c] + "\"";
        out += ']';
    }
    return out + "]";
}

std::string patternDump(const std::string& file) {
    const player::Module& m = player::currentModule();
    std::string out = "File: " + file + "\nFormat: " + formatName(m.sourceFormat) + ", " +
                      std::to_string(channelCount()) + " channels\nOrders:";
    for (int k = 0; k <= m.lastOrderIndex; ++k) {
        const auto p = orderPattern(k);
        out += ' ' + (p ? std::to_string(*p) : std::string(m.orderList[size_t(k)] == 0xFE ? "+++" : "---"));
    }
    out += '\n';
    for (const auto& [pattern, order] : namedPatterns()) {
        const auto rows = orderRowsText(order);
        out += "\nPattern " + std::to_string(pattern) + ", " + std::to_string(rows.size()) + " rows\n";
        for (size_t r = 0; r < rows.size(); ++r) {
            char number[8];
            std::snprintf(number, sizeof number, "%3u", unsigned(r & 0xFFFF));
            out += number;
            for (const std::string& cell : rows[r]) out += " | " + cell;
            out += '\n';
        }
    }
    return out;
}

std::string patternDumpJson(const std::string& file) {
    const player::Module& m = player::currentModule();
    std::string out = "{\"file\":" + jsonString(file) + ",\"format\":" + jsonString(formatName(m.sourceFormat)) +
                      ",\"channels\":" + std::to_string(channelCount()) + ",\"orders\":[";
    for (int k = 0; k <= m.lastOrderIndex; ++k) {
        const auto p = orderPattern(k);
        out += (k ? "," : "") + (p ? std::to_string(*p) : std::string("null"));
    }
    out += "],\"patterns\":{";
    bool firstPattern = true;
    for (const auto& [pattern, order] : namedPatterns()) {
        out += (firstPattern ? "\"" : ",\"") + std::to_string(pattern) + "\":" + orderRowsJson(order);
        firstPattern = false;
    }
    return out + "}}\n";
}

void describePatterns(const std::string& fileName, const std::string& shownName, bool json, std::string& dump) {
    loadToDescribe(fileName, shownName, kFailed);
    dump = json ? patternDumpJson(shownName) : patternDump(shownName);
    player::releaseModule();
}

}  // namespace modplay
