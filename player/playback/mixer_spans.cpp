#include "player/playback/mixer_spans.h"

#include "player/playback/interpolation_vectors.h"
#include "player/playback/mixer_dispatch.h"
#include "player/playback/mixer_kernels.h"
#include "player/playback/plain_vectors.h"

#include <algorithm>

namespace playback {

namespace {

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
        uint32_t moved = data == nullptr ? kernels::skipBlock(c)
                                         : blockKernel<Stereo, Form, false>(c, data, t.table, acc + b * kValues);
        c.position += moved;
        endOfBlock(c, t.addressing, loop);
        ++b;
        if (c.active != active) break;
    }
    return b;
}

int kernelBlocksOf(bool stereo, MixForm form, const SpanTarget& t, Channel& c, const SampleLoop& loop, int limit,
                   int32_t* acc) {
    return withBlockForm(stereo, form, [&]<bool Stereo, MixForm Form>() {
        return kernelBlocks<Stereo, Form>(t, c, loop, limit, acc);
    });
}

// The table values of the source points an interpolating voice reaches, block by block with
// the block end after each. Stops after the block where the voice ends, or before one whose
// bytes are not all memory. Returns the blocks read.
#if defined(__GNUC__) && !defined(__clang__)
// Packing the four table values into vectors only to store them costs more than it saves.
#define SKV_SCALAR_STORES __attribute__((optimize("no-tree-slp-vectorize")))
#else
#define SKV_SCALAR_STORES
#endif

// The table values of `count` points from `bytes` on, four at a time: up to three more are
// written (and written over by the next ones, or left unused).
template <bool TwoSides>
SKV_SCALAR_STORES void tableValues(const uint8_t* bytes, uint32_t count, const int16_t* left, const int16_t* right,
                                   int32_t* l, int32_t* r) {
    for (uint32_t k = 0; k < count; k += 4) {
        const uint8_t b0 = bytes[k], b1 = bytes[k + 1], b2 = bytes[k + 2], b3 = bytes[k + 3];
        l[k] = left[b0];
        l[k + 1] = left[b1];
        l[k + 2] = left[b2];
        l[k + 3] = left[b3];
        if constexpr (TwoSides) {
            r[k] = right[b0];
            r[k + 1] = right[b1];
            r[k + 2] = right[b2];
            r[k + 3] = right[b3];
        }
    }
}

// How many blocks from the voice's position on come before its end test first acts (that
// block included), at most `limit`: the position only grows until then. `step`: 16.16.
uint32_t blocksBeforeEnd(const Channel& c, uint32_t fraction, uint32_t step, uint32_t limit) {
    if (c.position >= c.end) return 1;
    const uint64_t needed = (uint64_t(c.end - c.position) << 16) - fraction;
    const uint64_t perBlock = 16 * uint64_t(step);
    // The end out of reach within the limit needs no division.
    if (needed > perBlock * limit) return limit;
    const uint64_t n = perBlock * limit < (uint64_t(1) << 32)
                           ? (uint32_t(needed) + uint32_t(perBlock) - 1) / uint32_t(perBlock)
                           : (needed + perBlock - 1) / perBlock;
    return n < limit ? uint32_t(n) : limit;
}

// The voice's bytes from its position on, when the `count` bytes from there are all memory
// and, with segment addressing, within its segment.
const uint8_t* runBytes(platform::Memory& memory, const Channel& c, SampleAddressing addressing, uint32_t count) {
    uint32_t at = c.position;
    if (addressing != SampleAddressing::Linear) {
        const uint32_t offset = c.position & 0xFFFF;
        if (offset + count > 0x10000) return nullptr;
        at = (uint32_t(c.dataSegment) << 4) + offset;
    }
    return memory.flat(at, count);
}

// The table values of the source points an interpolating voice reaches: a run of blocks
// up to its end test at a time, block by block where a run's bytes are not all in one
// piece, and the span's part of `tail` frames with the last run when the end test after
// its last block would not act (then `withPart`). Stops after the block where the voice
// ends, or before one whose bytes are not all memory. Returns the blocks read.
template <bool TwoSides>
int readPoints(const SpanTarget& t, Channel& c, const SampleLoop& loop, int blocks, int tail, bool& withPart,
               vectors::RampPoints& points) {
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
    uint32_t n = 1;  // the last point written
    int b = 0;
    withPart = false;
    // The frames of a run of blocks, and of the part after them when it joins the run.
    const auto runFrames = [&](uint32_t run) {
        withPart = tail > 0 && b + int(run) == blocks && c.position + ((fraction + 16 * part * run) >> 16) < c.end;
        return 16 * run + (withPart ? uint32_t(tail) : 0);
    };
    while (b < blocks) {
        uint32_t run = blocksBeforeEnd(c, fraction, part, uint32_t(blocks - b));
        uint32_t sum = fraction + part * runFrames(run);
        // The points' bytes and the three read beyond them.
        const uint8_t* bytes = runBytes(t.memory, c, t.addressing, (sum >> 16) + 4);
        if (bytes == nullptr && run > 1) {
            run = 1;
            sum = fraction + part * runFrames(run);
            bytes = runBytes(t.memory, c, t.addressing, (sum >> 16) + 4);
        }
        if (bytes == nullptr) {
            withPart = false;
            break;
        }
        const uint32_t reached = sum >> 16;
        fraction = sum & 0xFFFF;
        if (t.level >= vectors::Level::Avx512)
            vectors::pointValues(bytes + 1, reached, left, right, l + n + 1, r + n + 1, TwoSides);
        else
            tableValues<TwoSides>(bytes + 1, reached, left, right, l + n + 1, r + n + 1);
        n += reached;
        c.position += reached;
        endOfBlock(c, t.addressing, loop);
        b += int(run);
        if (!c.active) break;
    }
    points.count = n - 1;
    // The windows past the last point read these; no frame uses them.
    std::fill_n(l + n + 1, 16, 0);
    if constexpr (TwoSides) std::fill_n(r + n + 1, 16, 0);
    return b;
}

vectors::RampLayout layoutOf(bool stereo, MixForm form) {
    if (!stereo) return vectors::RampLayout::Mono;
    return form == MixForm::SurroundInterpolating ? vectors::RampLayout::Surround : vectors::RampLayout::TwoSides;
}

int readPointsOf(const SpanTarget& t, Channel& c, vectors::RampLayout layout, const SampleLoop& loop, int blocks,
                 int tail, bool& withPart, vectors::RampPoints& points) {
    return layout == vectors::RampLayout::TwoSides ? readPoints<true>(t, c, loop, blocks, tail, withPart, points)
                                                   : readPoints<false>(t, c, loop, blocks, tail, withPart, points);
}

void clearAccumulators(SpanTarget& t) {
    if (t.accCleared) return;
    std::fill_n(t.acc, t.blocks * blockValues(t.stereo), 0);
    t.accCleared = true;
}

void clearSides(SpanTarget& t) {
    std::fill_n(t.left, t.blocks * kernels::kFrames, 0);
    std::fill_n(t.right, t.blocks * kernels::kFrames, 0);
    t.sidesUsed = true;
}

// The sides' frames after the blocks, for the parts mixed there, cleared by the first: a
// whole block's frames (a clearing of known size; a span with a part has room for them).
void clearTailSides(SpanTarget& t) {
    if (t.tailSidesUsed) return;
    std::fill_n(t.left + t.blocks * kernels::kFrames, kernels::kFrames, 0);
    std::fill_n(t.right + t.blocks * kernels::kFrames, kernels::kFrames, 0);
    t.tailSidesUsed = true;
}

bool spansApply(const SpanTarget& t, const Channel& c, MixForm form) {
    return isInterpolating(form) && (c.step >> 16) != 0 && t.level >= vectors::Level::Avx2;
}

vectors::PlainLayout plainLayoutOf(bool stereo, MixForm form) {
    if (!stereo) return vectors::PlainLayout::Mono;
    return isSurround(form) ? vectors::PlainLayout::Surround : vectors::PlainLayout::TwoSides;
}

// The volumes a plain voice's frames are played at are all 0: it only moves on.
bool silentPlain(const Channel& c, vectors::PlainLayout layout) {
    if (layout == vectors::PlainLayout::TwoSides) return c.leftVolume == 0 && c.rightVolume == 0;
    return c.mixVolume == 0;
}

bool plainRunsApply(const SpanTarget& t, const Channel& c, MixForm form) {
    if (isInterpolating(form) || t.level < vectors::Level::Avx512) return false;
    return vectors::plainRunTakes(c.step) || silentPlain(c, plainLayoutOf(t.stereo, form));
}

// A plain or linearly interpolated voice's blocks from block `b0` on, in runs up to its end
// test, each run's frames at once: stereo ones to the sides, mono ones to the accumulators.
// Stops after the run in which the voice ended, or before a run whose bytes are not all
// memory. Returns the blocks mixed.
int plainRuns(SpanTarget& t, Channel& c, MixForm form, const SampleLoop& loop, int b0, int blocks) {
    const vectors::PlainLayout layout = plainLayoutOf(t.stereo, form);
    const bool linear = isLinear(form);
    const bool silent = silentPlain(c, layout);
    const uint32_t step = vectors::fixedStep(c.step);
    const int16_t* left = t.table + 256 * (layout == vectors::PlainLayout::TwoSides ? c.leftVolume : c.mixVolume);
    const int16_t* right = t.table + 256 * c.rightVolume;
    const bool active = c.active;
    int b = b0;
    while (b < blocks) {
        const uint32_t fraction = c.fraction >> 16;
        const uint32_t run = blocksBeforeEnd(c, fraction, step, uint32_t(blocks - b));
        // The part after the span's last block joins the run that ends there when the end
        // test after that block would not act: the part's own test is then the run's.
        const bool withPart = t.tail > 0 && b + int(run) == blocks &&
                              c.position + uint32_t((fraction + uint64_t(16 * run) * step) >> 16) < c.end;
        const uint32_t frames = 16 * run + (withPart ? uint32_t(t.tail) : 0);
        if (!silent) {
            const uint8_t* bytes = runBytes(t.memory, c, t.addressing, vectors::plainRunBytes(step, fraction, frames));
            if (bytes == nullptr) break;
            const int frame = b * kernels::kFrames;
            if (layout == vectors::PlainLayout::Mono) {
                clearAccumulators(t);
                vectors::mixPlainRun(bytes, step, fraction, int(frames), left, right, layout, linear, t.acc + frame,
                                     nullptr, false);
            } else {
                if (!t.sidesUsed) clearSides(t);
                if (withPart) clearTailSides(t);
                vectors::mixPlainRun(bytes, step, fraction, int(frames), left, right, layout, linear, t.left + frame,
                                     t.right + frame, false);
            }
        }
        t.partMixed = withPart;
        const uint64_t sum = fraction + uint64_t(frames) * step;
        c.position += uint32_t(sum >> 16);
        c.fraction = (c.fraction & 0xFFFF) | uint32_t(sum << 16);
        endOfBlock(c, t.addressing, loop);
        b += int(run);
        if (c.active != active) break;
    }
    return b - b0;
}

// An interpolating voice's blocks from block `b` on through the vectors, and the span's part
// when its last run takes it (then `t.partMixed`): its points, then its frames. Returns the
// blocks mixed (0 when the first one's bytes are not all memory).
int interpolatingSpan(SpanTarget& t, Channel& c, MixForm form, const SampleLoop& loop, int b, int blocks) {
    const vectors::RampLayout layout = layoutOf(t.stereo, form);
    bool withPart = false;
    const int done = readPointsOf(t, c, layout, loop, blocks - b, t.tail, withPart, t.points);
    if (done == 0) return 0;
    const int frame = b * kernels::kFrames;
    const bool sides = layout != vectors::RampLayout::Mono;
    if (!sides) clearAccumulators(t);
    // The first voice on the sides stores its frames, over the whole span (and its part).
    const bool store = sides && !t.sidesUsed && b == 0 && done == t.blocks && (withPart || t.tail == 0);
    if (sides && !t.sidesUsed && !store) clearSides(t);
    if (sides && withPart && !store) clearTailSides(t);
    vectors::expandRamps(c, t.points, layout, done * kernels::kFrames + (withPart ? t.tail : 0),
                         t.acc + b * blockValues(t.stereo), t.left + frame, t.right + frame, store, t.level);
    t.sidesUsed |= sides;
    t.tailSidesUsed |= sides && withPart;
    t.partMixed = withPart;
    return done;
}

}  // namespace

void mixVoiceSpan(SpanTarget& t, Channel& c, bool first, const SampleLoop& loop, int blocks) {
    t.partMixed = false;
    int b = 0;
    while (b < blocks) {
        if (!c.active && !first) return;
        const MixForm form = c.active ? formOf(c, t.stereo, t.interpolation) : MixForm::Plain;
        const bool interpolating = spansApply(t, c, form);
        const bool plain = !interpolating && plainRunsApply(t, c, form);
        int done = 0;
        if (interpolating) done = interpolatingSpan(t, c, form, loop, b, blocks);
        else if (plain) done = plainRuns(t, c, form, loop, b, blocks);
        if (done == 0) {
            // Through the block routines; after the vectors only the one block whose bytes
            // are not all memory (the routine's skip moves it on).
            clearAccumulators(t);
            const int limit = interpolating || plain ? 1 : blocks - b;
            done = kernelBlocksOf(t.stereo, form, t, c, loop, limit, t.acc + b * blockValues(t.stereo));
        }
        b += done;
    }
}

}  // namespace playback
