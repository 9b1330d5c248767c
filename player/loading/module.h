// The loaded song in the player's one internal form: the Module with its Instruments, Samples
// and packed Patterns, the internal effect codes, the note indices and the period table.
//
// Every loader converts its file format into this form; playback reads nothing else. Heap
// blocks (Patterns, envelopes, sample maps, sample data in conventional memory) are far
// pointers into the machine's memory; a null pointer means "none".
#pragma once

#include "drivers/sound_card_errors.h"
#include "platform/machine/types.h"
#include "platform/services/dos.h"
#include "player/loading/load_errors.h"
#include "player/loading/tracker_rules.h"

#include <array>
#include <cstdint>

namespace player {

// ---- Capacities ---------------------------------------------------------------------------

inline constexpr int kMaxOrders = 256;
inline constexpr int kMaxPatterns = 256;
inline constexpr int kMaxInstruments = 128;
inline constexpr int kMaxSamples = 128;
inline constexpr int kMaxChannels = 32;
inline constexpr int kNoteCount = 120;
inline constexpr int kXmNoteCount = 96;            // entries of an XM sample map
inline constexpr int kEnvelopePoints = 12;
inline constexpr int kEnvelopeBytes = 48;          // 12 points of (x, y), 16 bits each
inline constexpr int kDefaultRows = 64;            // rows of every pattern but XM's
inline constexpr uint32_t kGuardBytes = 512;       // read-ahead area after every Sample

// ---- Notes, instrument and sample numbers --------------------------------------------------
// Notes, instruments and samples are stored doubled (index x 2) in patterns and instrument
// tables, so playback can use them as offsets into tables of 16-bit entries.

inline constexpr uint8_t kNoNote = 0xFF;
inline constexpr uint8_t kKeyOff = 0xFE;           // XM key off, S3M note cut
inline constexpr uint8_t kNoInstrument = 0xFF;
inline constexpr uint8_t kNoSample = 0xFF;
inline constexpr int kC4NoteIndex = 48;            // plays a sample at its C4 speed

// ---- Packed Pattern -----------------------------------------------------------------------
// A row is a sequence of entries ended by a 0 byte. An entry is a flag byte followed by the
// fields its bits announce, in the order note, instrument, volume, effect, parameter.

namespace pattern_flag {
inline constexpr uint8_t kChannelMask = 0x1F;
inline constexpr uint8_t kNoteInstrument = 0x20;  // a note byte and an instrument byte follow
inline constexpr uint8_t kVolume = 0x40;          // a volume byte follows
inline constexpr uint8_t kEffect = 0x80;          // an effect byte and a parameter byte follow
}  // namespace pattern_flag

inline constexpr uint8_t kRowEnd = 0x00;
inline constexpr uint32_t kMaxPatternBytes = 65535;

// ---- Internal effect codes ----------------------------------------------------------------
// 0x00..0x0F are the MOD effects with MOD semantics (0x0E keeps its sub-command in the upper
// nibble of the parameter); the others carry the effects of the other formats.

namespace effect {
inline constexpr uint8_t kArpeggio = 0x00;
inline constexpr uint8_t kPortamentoUp = 0x01;
inline constexpr uint8_t kPortamentoDown = 0x02;
inline constexpr uint8_t kTonePortamento = 0x03;
inline constexpr uint8_t kVibrato = 0x04;
inline constexpr uint8_t kTonePortamentoVolumeSlide = 0x05;
inline constexpr uint8_t kVibratoVolumeSlide = 0x06;
inline constexpr uint8_t kTremolo = 0x07;
inline constexpr uint8_t kSetPanning = 0x08;
inline constexpr uint8_t kSampleOffset = 0x09;
inline constexpr uint8_t kVolumeSlide = 0x0A;
inline constexpr uint8_t kPositionJump = 0x0B;
inline constexpr uint8_t kSetVolume = 0x0C;
inline constexpr uint8_t kPatternBreak = 0x0D;
inline constexpr uint8_t kExtended = 0x0E;
inline constexpr uint8_t kSetSpeedTempo = 0x0F;         // parameter below 0x20: speed, else tempo
inline constexpr uint8_t kExtraFinePortamentoDown = 0x10;
inline constexpr uint8_t kExtraFinePortamentoUp = 0x11;
inline constexpr uint8_t kTremor = 0x12;
inline constexpr uint8_t kSetSpeed = 0x13;
inline constexpr uint8_t kSetTempo = 0x14;
inline constexpr uint8_t kRetrigger = 0x15;             // retrigger with volume change
inline constexpr uint8_t kSetGlobalVolume = 0x16;
inline constexpr uint8_t kSetPanning16 = 0x17;          // set panning 0..15 (S3M S8x)
inline constexpr uint8_t kFineVibrato = 0x18;
inline constexpr uint8_t kKeyOff = 0x19;
inline constexpr uint8_t kVolumeColumnA = 0x20;         // never written by a loader: playback's
inline constexpr uint8_t kVolumeColumnB = 0x21;         // own codes for XM volume-column commands
inline constexpr uint8_t kGlobalVolumeSlide = 0x22;
inline constexpr uint8_t kPanningSlide = 0x23;
inline constexpr uint8_t kSetEnvelopePosition = 0x24;
inline constexpr uint8_t kS3mArpeggio = 0x25;
inline constexpr uint8_t kNone = 0xFF;                  // placeholder of a dropped S3M command
}  // namespace effect

// ---- Period and C4 speed tables -----------------------------------------------------------

// In quarters of a MOD period, index = note index: entry 48 (1712) is MOD period 428.
inline constexpr std::array<uint16_t, kNoteCount> kPeriodTable = {
    27392, 25856, 24384, 23040, 21696, 20480, 19328, 18240, 17216, 16256, 15360, 14512,
    13696, 12928, 12192, 11520, 10848, 10240, 9664,  9120,  8608,  8128,  7680,  7256,
    6848,  6464,  6096,  5760,  5424,  5120,  4832,  4560,  4304,  4064,  3840,  3628,
    3424,  3232,  3048,  2880,  2712,  2560,  2416,  2280,  2152,  2032,  1920,  1814,
    1712,  1616,  1524,  1440,  1356,  1280,  1208,  1140,  1076,  1016,  960,   907,
    856,   808,   762,   720,   678,   640,   604,   570,   538,   508,   480,   453,
    428,   404,   381,   360,   339,   320,   302,   285,   269,   254,   240,   226,
    214,   202,   190,   180,   169,   160,   151,   142,   134,   127,   120,   113,
    107,   101,   95,    90,    84,    80,    75,    71,    67,    63,    60,    56,
    53,    50,    47,    45,    42,    40,    37,    35,    33,    31,    30,    28,
};
static_assert(kPeriodTable[kC4NoteIndex] == 1712);
inline constexpr uint16_t kHighestPeriod = 27392;
inline constexpr uint16_t kLowestPeriod = 28;
// A pitch value in the period modes is this less the period. It lies beyond the table's
// largest period, so that notes the trackers play below C-0's table period keep their pitch:
// XM Amiga C-0 at negative finetunes (up to 29024), S3M C-0 at C2 speeds below 8363.
inline constexpr uint16_t kPeriodPitchBase = 65535;

inline constexpr uint16_t kLinearC4Speed = 8363;
// MTM: indexed by finetune 0..15; a finetune byte above 15 keeps entry 0. MOD samples play
// at entry 0 with their finetune in the note's period.
inline constexpr std::array<uint16_t, 16> kModFinetuneC4Speed = {
    8287, 8326, 8405, 8485, 8526, 8609, 8651, 8693, 7847, 7882, 7953, 7989, 8061, 8098, 8173, 8210,
};
inline constexpr uint16_t kModC4Speed = kModFinetuneC4Speed[0];
inline constexpr uint16_t k669C4Speed = 8740;

inline constexpr int kLinearFrequencyEntries = 768;

// ---- Records ------------------------------------------------------------------------------

enum class SourceFormat : uint8_t { None, Xm, S3m, Mod, Mtm, Format669 };
enum class SampleStorage : uint8_t { None, Conventional, Ems, Xms };

// One envelope of an XM instrument. `points` is a 48-byte heap block of 12 (x, y) pairs of
// little-endian 16-bit values, present only when bit 0 of `type` is set.
struct Envelope {
    uint8_t type = 0;  // bit 0 on, bit 1 sustain, bit 2 loop
    platform::FarPtr points;
    uint8_t pointCount = 0;
    uint8_t sustainPoint = 0;
    uint8_t loopStartPoint = 0;
    uint8_t loopEndPoint = 0;
};

namespace envelope_type {
inline constexpr uint8_t kOn = 0x01;
inline constexpr uint8_t kSustain = 0x02;
inline constexpr uint8_t kLoop = 0x04;
}  // namespace envelope_type

// An XM instrument's auto-vibrato: wave (0 sine, 1 square, 2 ramp up, 3 ramp down), the ticks
// its depth takes to sweep in, depth and rate (wave positions of 256 a tick).
struct AutoVibrato {
    uint8_t type = 0;
    uint8_t sweep = 0;
    uint8_t depth = 0;
    uint8_t rate = 0;
};

// XM semantics; filled for XM only.
struct Instrument {
    uint8_t firstSample = kNoSample;  // doubled index; 0xFF: the instrument has no sample data
    platform::FarPtr sampleMap;       // 96 doubled sample indices per XM note; null: first sample only
    Envelope volumeEnvelope;
    Envelope panningEnvelope;         // y 0..64, 32 is centre
    uint16_t fadeout = 0;
    AutoVibrato vibrato;
};

inline constexpr uint32_t kEmptySampleSlot = 0xFFFFFFFF;  // S3M: the length of an empty slot
inline constexpr uint32_t kAdpcmTableBytes = 16;

struct Sample {
    uint32_t length = 0;          // bytes in the file (both sides of stereo data); S3M empty slot: 0xFFFFFFFF
    // ModPlug's 4-bit ADPCM (XM samples whose reserved header byte is 0xAD): the file holds a
    // table of 16 signed deltas and a 4-bit table index per point; `length` counts the points.
    bool modPlugAdpcm = false;
    uint32_t storedLength = 0;    // bytes kept in memory
    uint32_t loopStart = 0;
    uint32_t loopLength = 0;      // 0: no loop
    uint16_t loops = 0;           // 1 when the sample loops
    // XM loop types 2 and 3: the loop plays forward, then backward. Loading unrolls it into a
    // forward loop over both directions (loop length 2 x points, each turning point heard
    // twice), which the mixer plays as any other; cleared when the loop is kept forward.
    bool pingPong = false;
    uint8_t bits = 8;             // 8 or 16 (XM 16-bit data is reduced to 8 while loading)
    uint8_t fileBits = 8;         // the width in the file, kept for display
    uint8_t channels = 1;         // 2: S3M stereo data, mixed to one channel while loading
    uint8_t fileChannels = 1;     // the channels in the file, kept for display
    uint16_t volume = 0;          // 0..64
    uint16_t c4Speed = 0;         // Hz at note index 48
    int8_t finetune = 0;          // XM: -128..127; MOD: eighths of a semitone, -8..7
    int8_t relativeNote = 0;      // XM only
    uint8_t panning = 0;          // XM only, 0..255
    // Segment:offset (packed as FarPtr::packed) for conventional and EMS storage, a 32-bit
    // linear address for XMS storage. 0 when the sample holds no data: never read it then.
    uint32_t dataStart = 0;
    uint32_t dataEnd = 0;
    uint32_t loopStartAddress = 0;
    uint16_t emsHandle = 0;       // EMS storage: the handle and the range of page-frame pages
    uint8_t emsFirstPage = 0;
    uint8_t emsLastPage = 0;

    bool hasData() const { return dataStart != 0; }
};

// The bytes a Sample's data takes in the file (not for an S3M empty slot).
inline uint64_t sampleFileBytes(const Sample& s) {
    if (s.length == 0) return 0;
    return s.modPlugAdpcm ? kAdpcmTableBytes + (uint64_t(s.length) + 1) / 2 : s.length;
}

// A converted pattern: a heap block of packed rows (null: none) and its size in bytes.
struct PatternSlot {
    platform::FarPtr data;
    uint16_t size = 0;
};

struct Module {
    SourceFormat sourceFormat = SourceFormat::None;
    TrackerRules rules;               // how its tracker plays it, set with the format
    bool samplesSigned = false;       // used only while loading
    bool samplesDeltaCoded = false;   // used only while loading
    bool linearFrequencies = false;

    uint8_t lastOrderIndex = 0;
    std::array<uint8_t, kMaxOrders> orderList{};  // 0xFE, 0xFF: markers naming no pattern
    uint32_t patternCount = 0;
    uint8_t instrumentCount = 0;
    uint8_t sampleCount = 0;
    uint8_t globalVolume = 64;
    uint8_t initialSpeed = 0;
    uint8_t initialTempo = 0;
    uint8_t tickRate = 0;             // initial tempo x 2 / 5
    uint16_t lastChannel = 0;         // channels - 1; at least 1 after loading
    uint8_t s3mChannelLimit = 0;
    std::array<int32_t, kMaxChannels> channelPanning{};   // -32 left, 0 centre, +32 right

    std::array<uint8_t, kMaxOrders> orderSpeed{};         // 669 only
    std::array<uint8_t, kMaxOrders> orderLastRow{};       // XM: rows - 1; 669: break row
    std::array<uint8_t, kMaxPatterns> patternLastRow{};   // XM only, used while loading

    std::array<PatternSlot, kMaxPatterns> patterns{};
    std::array<platform::FarPtr, kMaxOrders> orderPatterns{};  // null for marker positions

    std::array<bool, kMaxInstruments> instrumentUsed{};
    std::array<uint16_t, kNoteCount> noteValues{};
    std::array<uint32_t, kLinearFrequencyEntries> linearFrequencyTable{};

    SampleStorage sampleStorage = SampleStorage::None;
    std::array<Instrument, kMaxInstruments> instruments{};
    std::array<Sample, kMaxSamples> samples{};
};

// The one song in memory.
Module& currentModule();

// The player's single error number, 0 = success, and which of three number spaces it comes
// from: the runtime's I/O results, the sound card's errors and the load's own. The numbers
// are the ones a caller reads; the space tells 12 ("invalid file access") from 12 (a card
// with no usable interrupt line).
enum class ErrorSpace : uint8_t { None, Io, Card, Load };

class PlayerError {
public:
    PlayerError() = default;
    PlayerError(LoadError e) { *this = e; }
    PlayerError(drivers::CardError e) { *this = e; }
    PlayerError(platform::IoResult r) { *this = r; }

    uint16_t number() const { return number_; }
    ErrorSpace space() const { return space_; }
    bool ok() const { return number_ == 0; }

    PlayerError& operator=(LoadError e) { return set(ErrorSpace::Load, uint16_t(e)); }
    PlayerError& operator=(drivers::CardError e) { return set(ErrorSpace::Card, uint16_t(e)); }
    PlayerError& operator=(platform::IoResult r) { return set(ErrorSpace::Io, uint16_t(r)); }
    void clear() { set(ErrorSpace::None, 0); }

    friend bool operator==(const PlayerError& a, LoadError e) { return a.is(ErrorSpace::Load, uint16_t(e)); }
    friend bool operator==(const PlayerError& a, drivers::CardError e) { return a.is(ErrorSpace::Card, uint16_t(e)); }
    friend bool operator==(const PlayerError& a, platform::IoResult r) { return a.is(ErrorSpace::Io, uint16_t(r)); }

    friend bool operator==(const PlayerError& a, const PlayerError& b) = default;

    // In words, from the table of its number space.
    std::string_view text() const;

private:
    PlayerError& set(ErrorSpace space, uint16_t number) {
        space_ = number == 0 ? ErrorSpace::None : space;
        number_ = number;
        return *this;
    }
    bool is(ErrorSpace space, uint16_t number) const {
        return number_ == number && (number == 0 || space_ == space);
    }

    uint16_t number_ = 0;
    ErrorSpace space_ = ErrorSpace::None;
};

PlayerError& playerError();

// Reads point i (0..11) of an envelope block.
struct EnvelopePoint {
    uint16_t x = 0;
    uint16_t y = 0;
};
EnvelopePoint envelopePoint(const Envelope& envelope, int i);

// The doubled sample index that an instrument plays for XM note 0..95.
uint8_t sampleForNote(const Instrument& instrument, int xmNote);

// entry i = trunc(8363 * 2^((4608 - i) / 768)).
uint32_t linearFrequency(int i);

}  // namespace player
