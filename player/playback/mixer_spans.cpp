#include "player/playback/mixer_spans.h"

#include "player/playback/interpolation_vectors.h"
#include "player/playback/mixer_kernels.h"

#include <algorithm>

namespace playback {

MixForm formOf(const Channel& c, bool stereo) {
    bool interpolating = c.interpolate && (c.step & 0xFFFF) == 0;
    if (stereo && c.surround) return interpolating ? MixForm::SurroundInterpolating : MixForm::Surround;
    return interpolating ? MixForm::Interpolating : MixForm::Plain;
}

const int8_t* blockData(platform::Memory& memory, const Channel& c, SampleAddressing addressing) {
    uint32_t at = addressing == SampleAddressing::Linear ? c.position
                                                         : (uint32_t(c.dataSegment) << 4) + (c.position & 0xFFFF);
    return reinterpret_cast<const int8_t*>(memory.flat(at, kernels::blockSpan(c)));
}

void endOfBlock(Channel& c, SampleAddressing addressing, const SampleLoop& loop) {
    if (c.position < c.end) return;
    if (c.looped && loop.loopLength != 0) {
        if (addressing == SampleAddressing::Linear) {
            c.position = loop.loopStartAddress + (c.position - loop.loopStartAddress) % loop.loopLength;
        } else {
            uint16_t start = uint16_t(loop.loopStartAddress);
            uint16_t length = uint16_t(loop.loopLength);
            c.position = length == 0 ? c.end : uint32_t(start + uint16_t(c.position - start) % length);
        }
        return;
    }
    c.position = c.end;
    c.active = false;
}

namespace {

template <bool Stereo, MixForm Form>
uint32_t addingKernel(Channel& c, const int8_t* data, const int16_t* table, int32_t* acc) {
    constexpr bool Surround = Stereo && (Form == MixForm::Surround || Form == MixForm::SurroundInterpolating);
    if constexpr (Form == MixForm::Interpolating || Form == MixForm::SurroundInterpolating)
        return kernels::interpolatingBlock<Stereo, Surround, false>(c, data, table, acc);
    else
        return kernels::plainBlock<Stereo, Surround, false>(c, data, table, acc);
}

// Block after block through the block routine, until the span or the voice ends (or after
// `limit` blocks). Returns the blocks mixed.
template <bool Stereo, MixForm Form>
int kernelBlocks(const SpanTarget& t, Channel& c, const SampleLoop& loop, int limit, int32_t* acc) {
    constexpr int kValues = Stereo ? 32 : 16;
    const bool active = c.active;
    int b = 0;
    while (b < limit) {
        const int8_t* data = blockData(t.memory, c, t.addressing);
        // Outside memory (a step far beyond any sample): the voice moves on unheard.
        uint32_t moved = data == nullptr ? kernels::skipBlock(c) : addingKernel<Stereo, Form>(c, data, t.table, acc + b * kValues);
        c.position += moved;
        endOfBlock(c, t.addressing, loop);
        ++b;
        if (c.active != active) break;
    }
    return b;
}

int kernelBlocksOf(bool stereo, MixForm form, const SpanTarget& t, Channel& c, const SampleLoop& loop, int limit,
                   int32_t* acc) {
    if (!stereo)
        return form == MixForm::Plain ? kernelBlocks<false, MixForm::Plain>(t, c, loop, limit, acc)
                                      : kernelBlocks<false, MixForm::Interpolating>(t, c, loop, limit, acc);
    switch (form) {
    case MixForm::Plain: return kernelBlocks<true, MixForm::Plain>(t, c, loop, limit, acc);
    case MixForm::Interpolating: return kernelBlocks<true, MixForm::Interpolating>(t, c, loop, limit, acc);
    case MixForm::Surround: return kernelBlocks<true, MixForm::Surround>(t, c, loop, limit, acc);
    case MixForm::SurroundInterpolating: return kernelBlocks<true, MixForm::SurroundInterpolating>(t, c, loop, limit, acc);
    }
    return limit;
}

// The table values of the source points an interpolating voice reaches, block by block with
// the block end after each. Stops after the block where the voice ends, or before one whose
// bytes are not all memory. Returns the blocks read.
// The voice's bytes for the points of a block: up to 16 points, read four at a time.
const int8_t* pointData(platform::Memory& memory, const Channel& c, SampleAddressing addressing) {
    uint32_t at = addressing == SampleAddressing::Linear ? c.position
                                                         : (uint32_t(c.dataSegment) << 4) + (c.position & 0xFFFF);
    return reinterpret_cast<const int8_t*>(memory.flat(at, kernels::kFrames + 4));
}

#if defined(__GNUC__) && !defined(__clang__)
// Packing the four table values into vectors only to store them costs more than it saves.
#define SKV_SCALAR_STORES __attribute__((optimize("no-tree-slp-vectorize")))
#else
#define SKV_SCALAR_STORES
#endif

template <bool TwoSides>
SKV_SCALAR_STORES int readPoints(const SpanTarget& t, Channel& c, const SampleLoop& loop, int blocks, vectors::RampPoints& points) {
    const uint32_t part = c.step >> 16;
    uint32_t fraction = c.fraction >> 16;
    const int16_t* left = t.table + 256 * (TwoSides ? c.leftVolume : c.mixVolume);
    const int16_t* right = t.table + 256 * c.rightVolume;
    int32_t* l = points.left;
    int32_t* r = points.right;
    l[0] = c.leftRamp;
    l[1] = c.lastLeft;
    if constexpr (TwoSides) {
        r[0] = c.rightRamp;
        r[1] = c.lastRight;
    }
    int32_t* nextLeft = l + 2;
    int32_t* nextRight = r + 2;
    int b = 0;
    while (b < blocks) {
        const int8_t* data = pointData(t.memory, c, t.addressing);
        if (data == nullptr) break;
        const uint32_t sum = fraction + 16 * part;
        const uint32_t reached = sum >> 16;
        fraction = sum & 0xFFFF;
        // Four points at a time: the ones past the block's last are written over by the
        // next block's (or left unused).
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data) + 1;
        for (uint32_t k = 0; k < reached; k += 4) {
            const uint8_t b0 = bytes[k], b1 = bytes[k + 1], b2 = bytes[k + 2], b3 = bytes[k + 3];
            nextLeft[k] = left[b0];
            nextLeft[k + 1] = left[b1];
            nextLeft[k + 2] = left[b2];
            nextLeft[k + 3] = left[b3];
            if constexpr (TwoSides) {
                nextRight[k] = right[b0];
                nextRight[k + 1] = right[b1];
                nextRight[k + 2] = right[b2];
                nextRight[k + 3] = right[b3];
            }
        }
        nextLeft += reached;
        nextRight += reached;
        c.position += reached;
        endOfBlock(c, t.addressing, loop);
        ++b;
        if (!c.active) break;
    }
    const uint32_t n = uint32_t(nextLeft - l) - 1;
    points.count = n - 1;
    // The windows past the last point read these; no frame uses them.
    std::fill_n(l + n + 1, 16, 0);
    if constexpr (TwoSides) std::fill_n(r + n + 1, 16, 0);
    return b;
}

// An interpolating voice's blocks from its points. Returns the blocks mixed (0 when the
// first block's bytes are not all memory).
int interpolatingSpan(const SpanTarget& t, Channel& c, MixForm form, const SampleLoop& loop, int blocks, int32_t* acc) {
    vectors::RampPoints points;
    const vectors::RampLayout layout = !t.stereo                           ? vectors::RampLayout::Mono
                                       : form == MixForm::SurroundInterpolating ? vectors::RampLayout::Surround
                                                                                : vectors::RampLayout::TwoSides;
    const int done = layout == vectors::RampLayout::TwoSides ? readPoints<true>(t, c, loop, blocks, points)
                                                             : readPoints<false>(t, c, loop, blocks, points);
    if (done > 0) vectors::expandRamps(c, points, layout, done, acc);
    return done;
}

bool interpolating(MixForm form) { return form == MixForm::Interpolating || form == MixForm::SurroundInterpolating; }

}  // namespace

void mixVoiceSpan(const SpanTarget& t, Channel& c, bool first, const SampleLoop& loop, int blocks, int32_t* acc) {
    const int values = t.stereo ? 32 : 16;
    int b = 0;
    while (b < blocks) {
        if (!c.active && !first) return;
        const MixForm form = c.active ? formOf(c, t.stereo) : MixForm::Plain;
        int32_t* at = acc + b * values;
        int done;
        if (interpolating(form) && (c.step >> 16) != 0 && vectors::available()) {
            done = interpolatingSpan(t, c, form, loop, blocks - b, at);
            // A block whose bytes are not all memory goes through the block routine's skip.
            if (done == 0) done = kernelBlocksOf(t.stereo, form, t, c, loop, 1, at);
        } else {
            done = kernelBlocksOf(t.stereo, form, t, c, loop, blocks - b, at);
        }
        b += done;
    }
}

}  // namespace playback
