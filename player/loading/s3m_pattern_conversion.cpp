// The S3M conversion: S3M packed pattern data already has the Pattern layout, so it is
// checked and translated in place: notes, instruments, volumes and commands, with the
// channel's effect memory for the slides that recall their last value. Entries of unused
// channels are dropped.
//
// Which bytes are the pattern: the source holds what follows the length word, up to the end of
// the file. The word does not say where the pattern ends: some trackers count the word itself in
// it and some do not, and some write a word that stops short of the last rows. Other players
// read 64 rows from after the word whatever it says (into the pattern's padding and on), and so
// does this one; a word of 2 or less announces no data at all, and the pattern is 64 empty rows
// (where those players differ). A pattern that the file ends inside keeps its whole rows and the
// whole entries of the row the end cuts, and empty rows make up the 64.

#include "player/loading/file_cut.h"
#include "player/loading/load_context.h"
#include "player/loading/pattern_conversion.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace player {

namespace {

constexpr uint8_t kLastCommand = 24;  // X
constexpr uint8_t kNoteCut = 0xFE;

// S3M commands (A = 1 ... X = 24) that translate by table alone; A, T, D, E, F and S are
// decided apart, and 0xFF drops a command this player does not play.
constexpr std::array<uint8_t, kLastCommand + 1> kS3mCommands = {
    effect::kNone,                   // 0: nothing
    effect::kSetSpeed,               // A: set speed
    effect::kPositionJump,           // B: jump to order
    effect::kPatternBreak,           // C: break to row
    effect::kVolumeSlide,            // D: volume slide
    effect::kPortamentoDown,         // E: portamento down
    effect::kPortamentoUp,           // F: portamento up
    effect::kTonePortamento,         // G: tone portamento
    effect::kVibrato,                // H: vibrato
    effect::kTremor,                 // I: tremor
    effect::kS3mArpeggio,            // J: arpeggio
    effect::kVibratoVolumeSlide,     // K: vibrato and volume slide
    effect::kTonePortamentoVolumeSlide,  // L: tone portamento and volume slide
    effect::kNone,                   // M: channel volume
    effect::kNone,                   // N: channel volume slide
    effect::kSampleOffset,           // O: sample offset
    effect::kNone,                   // P: panning slide
    effect::kRetrigger,              // Q: retrigger with volume change
    effect::kTremolo,                // R: tremolo
    effect::kExtended,               // S: special commands
    effect::kSetTempo,               // T: tempo
    effect::kFineVibrato,            // U: fine vibrato
    effect::kSetGlobalVolume,        // V: global volume
    effect::kNone,                   // W: global volume slide
    effect::kSetPanning,             // X: set panning
};
static_assert(kS3mCommands[10] == 0x25 && kS3mCommands[24] == 0x08);

// S sub-commands to the upper nibble of an extended parameter; 0xFF drops the sub-command.
constexpr std::array<uint8_t, 16> kS3mSpecials = {
    0xFF,  // S0: filter
    0x3,   // S1: glissando
    0xFF,  // S2: finetune
    0x4,   // S3: vibrato waveform
    0x7,   // S4: tremolo waveform
    0xFF, 0xFF, 0xFF,
    0xFF,  // S8: panning, translated apart
    0xFF, 0xFF,
    0x6,   // SB: pattern loop
    0xC,   // SC: note cut
    0xD,   // SD: note delay
    0xE,   // SE: pattern delay
    0xFF,  // SF: funk repeat
};

enum class Command : uint8_t {
    A = 1, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X
};

struct Walk {
    Module& m;
    std::array<uint8_t, kMaxChannels> memory{};
};

void raiseLastChannel(Module& m, int channel) {
    if (channel > m.lastChannel) m.lastChannel = uint16_t(channel);
}

uint8_t noteByte(uint8_t b) {
    if (b >= kNoteCut) return b;
    uint8_t octave = b >> 4, semitone = b & 0x0F;
    if (semitone > 11 || octave >= 8) return kNoNote;
    return uint8_t((octave * 12 + semitone) * 2);
}

uint8_t instrumentByte(Module& m, uint8_t b) {
    if (b == kNoInstrument) return b;
    noteNamedSlot(b);
    int index = int(b) - 1;
    if (index < 0 || index >= m.instrumentCount || m.samples[size_t(index)].length == kEmptySampleSlot) return kNoInstrument;
    m.instrumentUsed[size_t(index)] = true;
    return uint8_t(index * 2);
}

// D: volume slides; a slide with F in one nibble and a value in the other is a fine slide.
void volumeSlide(uint8_t i, uint8_t& code, uint8_t& parameter) {
    uint8_t lo = i & 0x0F, hi = i >> 4;
    if (lo == 0 || hi == 0) code = effect::kVolumeSlide, parameter = i;
    else if (lo == 0xF) code = effect::kExtended, parameter = uint8_t(0xA0 | hi);
    else if (hi == 0xF) code = effect::kExtended, parameter = uint8_t(0xB0 | lo);
    else code = effect::kVolumeSlide, parameter = lo;
}

// E and F: Fx fine, Ex extra fine, otherwise a normal slide.
void portamento(uint8_t i, bool up, uint8_t& code, uint8_t& parameter) {
    uint8_t hi = i >> 4, lo = i & 0x0F;
    if (hi == 0xF) code = effect::kExtended, parameter = uint8_t((up ? 0x10 : 0x20) | lo);
    else if (hi == 0xE) code = up ? effect::kExtraFinePortamentoUp : effect::kExtraFinePortamentoDown, parameter = lo;
    else code = up ? effect::kPortamentoUp : effect::kPortamentoDown, parameter = i;
}

void translateCommand(Walk& w, int channel, uint8_t& c, uint8_t& i) {
    if (i != 0) w.memory[size_t(channel)] = i;
    if (c > kLastCommand) {
        c = 0, i = 0;
        return;
    }
    uint8_t code = kS3mCommands[c], parameter = i;
    switch (Command(c)) {
    case Command::S:
        if ((i >> 4) == 0x8) code = effect::kSetPanning16, parameter = i & 0x0F;
        else parameter = kS3mSpecials[i >> 4] == 0xFF ? 0xFF : uint8_t((kS3mSpecials[i >> 4] << 4) | (i & 0x0F));
        break;
    case Command::A:
    case Command::B:
    case Command::C:
    case Command::T:
    case Command::V:
        raiseLastChannel(w.m, channel);
        if (Command(c) == Command::A && i == 0) code = effect::kNone, parameter = 0;
        if (Command(c) == Command::T && i <= 0x20) code = effect::kNone, parameter = 0;
        break;
    case Command::D: volumeSlide(i ? i : w.memory[size_t(channel)], code, parameter); break;
    case Command::E: portamento(i ? i : w.memory[size_t(channel)], false, code, parameter); break;
    case Command::F: portamento(i ? i : w.memory[size_t(channel)], true, code, parameter); break;
    default: break;
    }
    c = code, i = parameter;
}

uint32_t entryBytes(uint8_t flag) {
    return 1 + ((flag & pattern_flag::kNoteInstrument) ? 2 : 0) + ((flag & pattern_flag::kVolume) ? 1 : 0) +
           ((flag & pattern_flag::kEffect) ? 2 : 0);
}

// How far whole rows and whole entries reach in packed data, found without changing it.
struct RowScan {
    int rows = 0;             // whole rows, at most the rows asked for
    uint32_t rowsEnd = 0;     // bytes of the whole rows
    uint32_t entriesEnd = 0;  // and of the whole entries of the row after them
};

RowScan scanRows(const uint8_t* data, uint32_t size, int rows) {
    RowScan scan;
    uint32_t at = 0;
    while (scan.rows < rows && at < size) {
        uint8_t flag = data[at];
        uint32_t bytes = flag == kRowEnd ? 1 : entryBytes(flag);
        if (bytes > size - at) break;
        at += bytes;
        scan.entriesEnd = at;
        if (flag == kRowEnd) ++scan.rows, scan.rowsEnd = at;
    }
    return scan;
}

// The bytes of the source that hold the pattern, by the rules at the top of this file. A pattern
// that the file's end cuts is noted.
uint32_t patternBytes(const uint8_t* source, uint32_t sourceSize, int pattern) {
    const LoadContext& c = loadContext();
    if (c.patternLengthWord.get(pattern) <= 2) return 0;
    RowScan scan = scanRows(source, sourceSize, kDefaultRows);
    if (scan.rows == kDefaultRows) return scan.rowsEnd;
    const uint32_t offset = c.patternFileOffset.get(pattern);
    if (uint64_t(offset) + sourceSize >= c.fileSize) noteItemCut(CutItem::Pattern, pattern, offset);
    return scan.entriesEnd;
}

void convertEntry(Walk& w, uint8_t* entry) {
    Module& m = w.m;
    uint8_t flag = entry[0];
    int channel = flag & pattern_flag::kChannelMask;
    uint8_t* field = entry + 1;
    if (flag & pattern_flag::kNoteInstrument) {
        uint8_t* note = field++;
        uint8_t* instrument = field++;
        *note = noteByte(*note);
        *instrument = instrumentByte(m, *instrument);
        if (*instrument != kNoInstrument && *note < kKeyOff) raiseLastChannel(m, channel);
    }
    if (flag & pattern_flag::kVolume) {
        uint8_t* volume = field++;
        if (*volume > 64) *volume = 64;
    }
    if (flag & pattern_flag::kEffect) translateCommand(w, channel, field[0], field[1]);
}

}  // namespace

ConvertedPattern convertS3mPattern(uint8_t* source, uint32_t sourceSize, int pattern, uint8_t*, uint32_t) {
    const LoadContext& c = loadContext();
    uint32_t bytes = patternBytes(source, sourceSize, pattern);
    Walk w{currentModule(), {}};
    // Entries are moved down over the dropped ones, so the write position never passes the read
    // position; the rows that the data lacks are then added as row ends.
    uint32_t to = 0;
    int rows = 0;
    for (uint32_t from = 0; from < bytes;) {
        uint8_t flag = source[from];
        if (flag == kRowEnd) {
            source[to++] = source[from++];
            ++rows;
            continue;
        }
        uint32_t size = entryBytes(flag);
        if (c.s3mUnusedChannels & (1u << (flag & pattern_flag::kChannelMask))) {
            from += size;
            continue;
        }
        std::memmove(source + to, source + from, size);
        convertEntry(w, source + to);
        to += size, from += size;
    }
    static_assert(kWorkSlack >= kDefaultRows);
    std::memset(source + to, kRowEnd, size_t(kDefaultRows - rows));
    return {source, to + uint32_t(kDefaultRows - rows)};
}

}  // namespace player
