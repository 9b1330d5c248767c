// The software mixer: each voice's signed 8-bit sample data is stepped in fixed point,
// optionally interpolated, scaled through the volume table and summed 16 frames at a time
// into 32-bit accumulators, which are then clipped to 16-bit output. After a half of the
// output buffer is full it is converted to 8-bit or smoothed.
#pragma once

#include "platform/machine/memory.h"
#include "platform/machine/types.h"
#include "player/playback/channel.h"
#include "player/playback/fading_voices.h"
#include "player/playback/interpolation_vectors.h"
#include "player/playback/player_settings.h"
#include "player/playback/vector_level.h"

#include <cstdint>
#include <memory>

namespace playback {

inline constexpr int kBlockFrames = 16;
inline constexpr uint32_t kVolumeTableBytes = 65 * 256 * 2;
// The fine volume table (fine volume steps): a row every 64th of a volume step, 0..64 steps.
inline constexpr int kFineSteps = 64;
inline constexpr int kFineRows = 64 * kFineSteps + 1;
inline constexpr uint32_t kNoFineTable = 0xFFFFFFFF;
inline constexpr uint32_t kAccumulatorBytes = 256;
// A span: the blocks of a half that the song clock lets the mixer do in one go (no tick
// between them). At most a whole half: 32 stereo or 64 mono blocks.
inline constexpr int kSpanValues = 1024;

// Output modes: 0 stereo 8-bit, 1 stereo 16-bit, 2 mono 8-bit, 3 mono 16-bit.
constexpr bool isStereo(uint8_t outputMode) {
    return outputMode == output_mode::kStereo8 || outputMode == output_mode::kStereo16;
}
constexpr bool isSixteenBit(uint8_t outputMode) {
    return outputMode == output_mode::kStereo16 || outputMode == output_mode::kMono16;
}
// Accumulator values of one block: a left and a right a frame in stereo.
constexpr int blockValues(bool stereo) { return stereo ? 2 * kBlockFrames : kBlockFrames; }

// How the mixer reaches sample bytes.
enum class SampleAddressing : uint8_t {
    Linear,   // 32-bit linear addresses (extended memory)
    Segment,  // segment:offset (conventional memory)
    Ems,      // segment:offset in the EMS page frame, paged in before each voice's block
};

struct MixerState {
    platform::FarPtr volumeTableBlock;  // 65 x 256 signed 16-bit entries
    platform::FarPtr accumulatorBlock;  // 32 signed 32-bit values
    int16_t* volumeTable = nullptr;     // host views of the two blocks
    int32_t* accumulators = nullptr;
    // kFineRows x 256 entries in host memory (2 MB, more than the machine's heap holds),
    // made when fine volume steps are first asked for and kept for the program run, and
    // what it was last built for (amplification, channels, stereo), or kNoFineTable.
    std::unique_ptr<int16_t[]> fineVolumeTable;
    uint32_t fineTableBuiltFor = kNoFineTable;
    // The table the voices' mix, left and right volumes index: the volume table, or the fine
    // one with fine volume steps; null while the fine table waits for the start.
    const int16_t* rows = nullptr;
    // The EMS page last mapped by a voice's block (sample and logical page), or none.
    uint16_t mappedSample = 0xFFFF;
    uint16_t mappedPage = 0xFFFF;
    // The accumulators of a span, block after block (host memory, beside the block above).
    alignas(64) int32_t spanAccumulators[kSpanValues] = {};
    // Stereo interpolating voices' frames of a span, left then right (host memory), and the
    // source points of one voice.
    alignas(64) int32_t sides[kSpanValues] = {};
    vectors::RampPoints points;
    // The replaced voices fading out and the new ones fading in (with note fades).
    FadingVoices fades;
    // The fast paths allowed (tests lower it to check the others).
    vectors::Level vectorLevel = vectors::processorLevel();
};

// Sample loop data the block end needs, and what EMS paging needs.
struct SampleLoop {
    uint32_t loopStartAddress = 0;
    uint32_t loopLength = 0;
    uint16_t emsHandle = 0;
    uint8_t emsLastPage = 0;
    // The doubled sample these belong to: a voice that has taken another sample over since
    // (a queued sample) wraps with that one's loop. kNone: whichever the voice plays.
    uint16_t sample = kNone;
};

// The loop data of the sample `c` plays (none when it plays none).
SampleLoop loopOf(const player::Module& module, const Channel& c);

// The end of a voice that has a queued sample, or that took one over since its SampleLoop
// was read: the queued sample's loop goes on from the voice's end, a queued sample without
// a loop ends the voice, and a voice past the end of the loop it took over wraps in it.
void endOfSwappedVoice(Channel& c, SampleAddressing addressing);

// Allocates the volume table and the accumulator block from the heap (the module load does
// this at its start). False when the heap has no room.
bool allocateMixerTables();

// k - 13 of the volume table's formula: 3 in stereo, 2 in mono, one less for the table a
// load builds before it raises the last channel to 1.
constexpr int volumeTableShift(uint32_t lastChannel, bool stereo) { return (stereo ? 3 : 2) - (lastChannel == 0 ? 1 : 0); }

// entry[v][s] = trunc(S x v x A x 2^(k - 13) / (31 x C)), low 16 bits.
int16_t volumeTableEntry(int volume, uint8_t sampleByte, uint8_t amplification, uint32_t lastChannel, bool stereo);
// Builds the volume table and points the voices' rows at the table in use. With fine volume
// steps the fine table (a tenth of a millisecond's work, and 2 MB to touch) waits for
// readyVolumeRows, so that the load and the settings before a start build it once and a run
// of the sequencer alone never; while playing it is built at once.
void buildVolumeTable();
// Builds the fine table when fine volume steps are in use and it was built for other
// settings, and points the voices' rows at the table in use. The starts call it.
void readyVolumeRows();
// Makes the fine table's memory (once). False when there is none.
bool allocateFineVolumeTable();

// Mixes `blocks` consecutive blocks of every active channel (channel 0 always, storing) into
// `acc` (blockValues a block): each voice's blocks one after the other, with its block end
// after each. The song clock must not tick between them.
void mixBlocks(int blocks, int32_t* acc);
// mixBlocks and then clipValues into `destination`, in one go where the vectors allow it.
void mixBlocksClipped(int blocks, int32_t* acc, int16_t* destination);
// The same for `blocks` blocks and then `tail` frames (0 .. 15) of a block that a tick cuts:
// each voice mixes its blocks and then the part, with its block end after the part. Only
// `room` frames go to `destination`, the rest to `ahead`: the end of the room falls in the
// last block or in the part (blocks * 16 < room + 16), so `ahead` takes at most 30 frames;
// it holds kAheadValues values, all of which may be written. `acc` has room for the blocks
// and, with a part, one block more (at most kSpanValues values).
inline constexpr int kAheadValues = 2 * 2 * kBlockFrames;
void mixFramesClipped(int blocks, int tail, int32_t* acc, int16_t* destination, int room, int16_t* ahead);
// Writes the accumulator block as clipped signed 16-bit values.
void clipBlock(int16_t* destination, bool stereo);
// The same for `values` accumulators of a span.
void clipValues(const int32_t* acc, int16_t* destination, int values);
// Post-processing of the half just filled: 8-bit conversion or smoothing.
void finishHalf();

// The block routines, one per addressing, channel layout, form and store/add; exposed for
// the tests and benchmarks. `data` points at the voice's current byte. Interpolating:
// the ramps; Linear: linear interpolation (InterpolationForm).
enum class MixForm : uint8_t { Plain, Interpolating, Surround, SurroundInterpolating, Linear, SurroundLinear };
using VoiceKernel = uint32_t (*)(Channel& c, const int8_t* data, const int16_t* table, int32_t* acc);
VoiceKernel voiceKernel(bool stereo, MixForm form, bool store);

// Mixes one voice's block: fetches its data, runs the kernel and applies the block end.
void mixVoice(Channel& c, bool store, bool stereo, SampleAddressing addressing, const SampleLoop& loop);
void mixVoice(MixerState& m, platform::Memory& memory, Channel& c, bool store, bool stereo, SampleAddressing addressing,
              const SampleLoop& loop);

// 8-bit conversion and the smoothing filter, on plain buffers.
void convertToEightBit(const int16_t* source, uint8_t* destination, int values, bool stereo);
void smoothHalf(int16_t* half, int values, const int16_t* previous, bool stereo, int passes,
                vectors::Level level = vectors::processorLevel());

}  // namespace playback
