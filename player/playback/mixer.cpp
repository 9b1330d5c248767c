#include "player/playback/mixer.h"

#include "drivers/ems_driver.h"
#include "platform/machine/machine.h"
#include "player/loading/module.h"
#include "player/playback/fine_volume_table.h"
#include "player/playback/mixer_dispatch.h"
#include "player/playback/mixer_kernels.h"
#include "player/playback/mixer_spans.h"
#include "player/playback/player_state.h"
#include "player/playback/smoothing_vectors.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace playback {

SampleLoop loopOf(const player::Module& module, const Channel& c) {
    SampleLoop l;
    if (c.playingSample == kNone || c.playingSample >= 2 * player::kMaxSamples) return l;
    const player::Sample* s = &module.samples[c.playingSample >> 1];
    l.sample = c.playingSample;
    l.loopStartAddress = s->loopStartAddress;
    l.loopLength = s->loopLength;
    l.emsHandle = s->emsHandle;
    l.emsLastPage = s->emsLastPage;
    return l;
}

namespace {

void mapEmsPage(uint16_t handle, uint8_t page) { drivers::emsMapPages(handle, page, page); }

// Maps the EMS page under the voice's position (and the next one when the block may read
// across into it) into the page frame.
void pageIn(MixerState& m, const Channel& c, bool first, const SampleLoop& loop) {
    uint16_t offset = uint16_t(c.position);
    uint8_t page = uint8_t(offset >> 14);
    if (first || m.mappedSample != c.playingSample || m.mappedPage != page) {
        mapEmsPage(loop.emsHandle, page);
        m.mappedSample = c.playingSample;
        m.mappedPage = page;
    }
    if (page != loop.emsLastPage && (offset & 0x3FFF) > 0x3DFF) mapEmsPage(loop.emsHandle, uint8_t(page + 1));
}


SampleAddressing addressingOf(player::SampleStorage storage) {
    switch (storage) {
    case player::SampleStorage::Xms: return SampleAddressing::Linear;
    case player::SampleStorage::Ems: return SampleAddressing::Ems;
    default: return SampleAddressing::Segment;
    }
}

// The queued sample takes the voice over at the end it has passed: its loop plays on from as
// far past the loop start as the voice was past its end. Without a loop the voice ends.
void takeQueuedSample(Channel& c, SampleAddressing addressing) {
    const uint16_t next = c.queuedSample;
    c.queuedSample = kNone;
    const player::Sample* s = sampleOf(next);
    const bool linear = addressing == SampleAddressing::Linear;
    const uint32_t past = linear ? c.position - c.end : uint16_t(uint16_t(c.position) - uint16_t(c.end));
    if (s == nullptr || s->loops == 0 || s->loopLength == 0 || !s->hasData()) {
        c.position = c.end;
        c.active = false;
        // Past a loop's end lies a copy of the loop, not silence: channel 0, mixed on while
        // inactive, would sound it until the next tick.
        c.mixVolume = c.leftVolume = c.rightVolume = 0;
        return;
    }
    c.playingSample = next;
    c.looped = true;
    if (linear) {
        c.end = s->dataEnd;
        c.position = s->loopStartAddress + past % s->loopLength;
    } else {
        c.dataSegment = uint16_t(s->dataStart >> 16);
        c.end = s->dataEnd & 0xFFFF;
        const uint16_t offset = uint16_t(uint16_t(s->loopStartAddress) + past % uint16_t(s->loopLength));
        c.position = (c.position & 0xFFFF0000u) | offset;
    }
}

}  // namespace

void endOfSwappedVoice(Channel& c, SampleAddressing addressing) {
    if (c.queuedSample != kNone && c.active) {
        takeQueuedSample(c, addressing);
        return;
    }
    c.queuedSample = kNone;
    // Wrapped (or ended) with the loop of the sample it plays now.
    endOfBlock(c, addressing, loopOf(player::currentModule(), c));
}

bool allocateMixerTables() {
    platform::Machine& pc = platform::pc();
    MixerState& m = playerState().mixer;
    m.volumeTableBlock = pc.heap.allocate(kVolumeTableBytes);
    m.accumulatorBlock = pc.heap.allocate(kAccumulatorBytes);
    m.rows = nullptr;  // until the table is built
    if (m.volumeTableBlock.isNull() || m.accumulatorBlock.isNull()) {
        m.volumeTable = nullptr;
        m.accumulators = nullptr;
        return false;
    }
    m.volumeTable = reinterpret_cast<int16_t*>(pc.heap.host(m.volumeTableBlock));
    m.accumulators = reinterpret_cast<int32_t*>(pc.heap.host(m.accumulatorBlock));
    std::fill_n(m.accumulators, kAccumulatorBytes / 4, 0);
    m.mappedSample = m.mappedPage = 0xFFFF;
    return true;
}

int16_t volumeTableEntry(int volume, uint8_t sampleByte, uint8_t amplification, uint32_t lastChannel, bool stereo) {
    int32_t product = int32_t(int8_t(sampleByte)) * volume * amplification * (1 << volumeTableShift(lastChannel, stereo));
    int32_t channels = int32_t(lastChannel) + 1;
    return int16_t(uint16_t(uint32_t(product / (31 * channels))));
}

namespace {

// What the fine table's entries depend on, as one value.
uint32_t fineTableSettings(uint8_t amplification, uint32_t lastChannel, bool stereo) {
    return uint32_t(amplification) | (std::min<uint32_t>(lastChannel, 0xFFFF) << 8) | (stereo ? 1u << 24 : 0);
}

}  // namespace

bool allocateFineVolumeTable() {
    MixerState& m = playerState().mixer;
    if (!m.fineVolumeTable) m.fineVolumeTable.reset(new (std::nothrow) int16_t[size_t(kFineRows) * 256]);
    return m.fineVolumeTable != nullptr;
}

void buildVolumeTable() {
    Player& p = playerState();
    MixerState& m = p.mixer;
    m.rows = m.volumeTable;
    if (m.volumeTable == nullptr) return;
    const bool stereo = isStereo(p.settings.outputMode);
    const uint32_t last = player::currentModule().lastChannel;
    for (int v = 0; v <= 64; ++v)
        for (int s = 0; s < 256; ++s)
            m.volumeTable[v * 256 + s] = volumeTableEntry(v, uint8_t(s), p.settings.amplification, last, stereo);
    if (p.settings.volumeResolution != VolumeResolution::Fine) return;
    m.rows = nullptr;
    if (p.settings.playing) readyVolumeRows();
}

void readyVolumeRows() {
    Player& p = playerState();
    MixerState& m = p.mixer;
    if (p.settings.volumeResolution != VolumeResolution::Fine || m.volumeTable == nullptr) {
        m.rows = m.volumeTable;
        return;
    }
    if (!m.fineVolumeTable) return;
    const bool stereo = isStereo(p.settings.outputMode);
    const uint32_t last = player::currentModule().lastChannel;
    const uint32_t wanted = fineTableSettings(p.settings.amplification, last, stereo);
    if (m.fineTableBuiltFor != wanted) {
        buildFineVolumeTable(m.fineVolumeTable.get(), p.settings.amplification, last, stereo);
        m.fineTableBuiltFor = wanted;
    }
    m.rows = m.fineVolumeTable.get();
}

VoiceKernel voiceKernel(bool stereo, MixForm form, bool store) {
    return withBlockForm(stereo, form, [store]<bool Stereo, MixForm Form>() -> VoiceKernel {
        return store ? &blockKernel<Stereo, Form, true> : &blockKernel<Stereo, Form, false>;
    });
}

void mixVoice(Channel& c, bool store, bool stereo, SampleAddressing addressing, const SampleLoop& loop) {
    mixVoice(playerState().mixer, platform::pc().memory, c, store, stereo, addressing, loop);
}

namespace {

// A block of one voice, or its first `frames` frames (a part, added), into `acc`, storing
// or adding, then its block end.
void mixVoiceBlock(MixerState& m, platform::Memory& memory, Channel& c, bool first, bool store, bool stereo,
                   SampleAddressing addressing, const SampleLoop& loop, int32_t* acc, int frames = kBlockFrames) {
    assert(frames == kBlockFrames || !store);
    // An inactive voice (only channel 0 is mixed so) writes zeros through the plain form.
    MixForm form = c.active ? formOf(c, stereo, settings().interpolationForm) : MixForm::Plain;
    if (addressing == SampleAddressing::Ems && c.active) pageIn(m, c, first, loop);
    const int8_t* data = blockData(memory, c, addressing);
    uint32_t moved;
    if (data == nullptr) {
        // Outside memory (a step far beyond any sample): the voice moves on unheard.
        if (store) std::fill_n(acc, blockValues(stereo), 0);
        moved = kernels::skipBlock(c, frames);
    } else if (frames == kBlockFrames) {
        moved = voiceKernel(stereo, form, store)(c, data, m.rows, acc);
    } else {
        moved = withBlockForm(stereo, form, [&]<bool Stereo, MixForm Form>() {
            return partKernel<Stereo, Form>(c, data, m.rows, acc, frames);
        });
    }
    c.position += moved;
    endOfBlock(c, addressing, loop);
}

}  // namespace

void mixVoice(MixerState& m, platform::Memory& memory, Channel& c, bool store, bool stereo, SampleAddressing addressing,
              const SampleLoop& loop) {
    mixVoiceBlock(m, memory, c, store, store, stereo, addressing, loop, m.accumulators);
}

namespace {

// What the voices of a span wrote: the accumulators, the sides (at most one of them left
// unwritten, not cleared).
struct SpanWritten {
    bool accumulators = false;
    bool sides = false;
};

// EMS voices block after block (the page frame holds what the last voice mapped), channels
// in the order of one block, and then the part of `tail` frames; each block and the part is
// a span of the taps. The part's accumulators are cleared already.
SpanWritten mixEmsVoices(Player& p, const player::Module& module, int blocks, int tail, int32_t* acc) {
    const bool stereo = isStereo(p.settings.outputMode);
    const int values = blockValues(stereo);
    Channel* channels = p.channels;
    platform::Memory& memory = platform::pc().memory;
    const int last = std::min<int>(module.lastChannel, kMaxChannels - 1);
    const bool tapping = p.taps.enabled();
    const SampleAddressing ems = SampleAddressing::Ems;
    const auto pass = [&](int32_t* at, int frames) {
        if (tapping) p.taps.beginSpan(frames, stereo);
        for (int i = 0; i <= last; ++i) {
            const int ch = i == 0 ? 0 : last + 1 - i;
            Channel& c = channels[ch];
            if (ch != 0 && !c.active) continue;
            mixVoiceBlock(p.mixer, memory, c, ch == 0, false, stereo, ems, loopOf(module, c), at, frames);
            if (tapping) p.taps.voiceMixed(ch, TapView{at, nullptr, nullptr, true, false});
        }
        if (tapping) p.taps.endSpan(last);
    };
    std::fill_n(acc, blocks * values, 0);
    for (int b = 0; b < blocks; ++b) pass(acc + b * values, kBlockFrames);
    if (tail > 0) pass(acc + blocks * values, tail);
    return {true, false};
}

// The parts that stereo runs mixed to the sides, added to the others' in the accumulators.
void addTailSides(const int32_t* left, const int32_t* right, int frames, int32_t* acc) {
    for (int i = 0; i < frames; ++i) {
        acc[2 * i] += left[i];
        acc[2 * i + 1] += right[i];
    }
}

// `blocks` blocks and then a part of `tail` frames (0 .. 15) of every voice; the tail's
// values follow the blocks' in `acc`.
SpanWritten mixSpanVoices(Player& p, int blocks, int tail, int32_t* acc) {
    const player::Module& module = player::currentModule();
    const bool stereo = isStereo(p.settings.outputMode);
    const int values = blockValues(stereo);
    // A span fits the mixer's span buffers: at most one half's blocks, and with a part one
    // block fewer (the part has a block's room).
    assert((blocks + (tail > 0 ? 1 : 0)) * values <= kSpanValues);
    const SampleAddressing addressing = addressingOf(module.sampleStorage);
    Channel* channels = p.channels;
    platform::Memory& memory = platform::pc().memory;
    const int last = std::min<int>(module.lastChannel, kMaxChannels - 1);
    int32_t* tailAt = acc + blocks * values;
    // The part's values cleared as a whole block's (a copy of known size): the span's room
    // holds a block after the blocks when there is a part.
    if (tail > 0) {
        if (stereo) std::fill_n(tailAt, 2 * kBlockFrames, 0);
        else std::fill_n(tailAt, kBlockFrames, 0);
    }
    if (addressing == SampleAddressing::Ems) return mixEmsVoices(p, module, blocks, tail, acc);
    // Each channel's share of the span, for meters and scopes, when a reader wants them.
    const bool tapping = p.taps.enabled();
    int32_t* left = p.mixer.sides;
    int32_t* right = p.mixer.sides + kSpanValues / 2;
    SpanTarget target{memory, p.mixer.rows, stereo, addressing, p.settings.interpolationForm, p.mixer.vectorLevel,
                      blocks, acc, left, right, false, false, p.mixer.points};
    // The tail follows the blocks in the accumulators, and in the sides after the blocks'
    // frames once a voice mixed its part there.
    auto tapView = [&] {
        return TapView{target.acc,       target.left,          target.right,
                       target.accCleared, target.sidesUsed, blocks * kBlockFrames, target.tailSidesUsed};
    };
    target.tail = tail;
    if (tapping) p.taps.beginSpan(blocks * kBlockFrames + tail, stereo);
    // The channels' note fades and volume ramps, each before its channel's voice (the taps
    // count them to it).
    FadingVoices& fades = p.mixer.fades;
    const bool fading = p.settings.noteFades;
    FadeTarget fadeTarget{memory, p.mixer.rows, stereo, addressing, p.settings.interpolationForm, acc,
                          blocks * kBlockFrames + tail, blocks * values, target.accCleared};
    // Each voice's blocks and then its part, while its state is at hand: channel 0 (mixed
    // even when inactive, it stores the blocks' first values) and then from the last down.
    for (int i = 0; i <= last; ++i) {
        const int ch = i == 0 ? 0 : last + 1 - i;
        Channel& c = channels[ch];
        if (ch != 0 && !c.active && !(fading && fades.on(ch))) continue;
        if (fading) mixFades(fades, ch, c, fadeTarget);
        // The loop looked up once, and again for the part only when the blocks' end took a
        // queued sample over.
        const uint16_t playing = c.playingSample;
        const SampleLoop loop = loopOf(module, c);
        if (blocks > 0) mixVoiceSpan(target, c, ch == 0, loop, blocks);
        if (tail > 0 && !target.partMixed && (ch == 0 || c.active)) {
            mixVoiceBlock(p.mixer, memory, c, ch == 0, false, stereo, addressing,
                          c.playingSample == playing ? loop : loopOf(module, c), tailAt, tail);
        }
        if (tapping) p.taps.voiceMixed(ch, tapView());
    }
    if (tapping) p.taps.endSpan(last);
    if (target.tailSidesUsed) addTailSides(left + blocks * kBlockFrames, right + blocks * kBlockFrames, tail, tailAt);
    return {target.accCleared, target.sidesUsed};
}

// The sides added to (or, when the accumulators were not written, stored as) them.
void joinSides(const Player& p, SpanWritten written, int blocks, int32_t* acc) {
    const int32_t* left = p.mixer.sides;
    const int32_t* right = p.mixer.sides + kSpanValues / 2;
    if (written.sides) vectors::addSides(left, right, blocks * kBlockFrames, acc, !written.accumulators);
    else if (!written.accumulators) std::fill_n(acc, blocks * blockValues(isStereo(p.settings.outputMode)), 0);
}

}  // namespace

void mixBlocks(int blocks, int32_t* acc) {
    Player& p = playerState();
    if (p.mixer.rows == nullptr || blocks <= 0) return;
    joinSides(p, mixSpanVoices(p, blocks, 0, acc), blocks, acc);
}

void mixBlocksClipped(int blocks, int32_t* acc, int16_t* destination) {
    mixFramesClipped(blocks, 0, acc, destination, blocks * kBlockFrames, nullptr);
}

namespace {

// Frames [from, to) of a span clipped into `out`; `from` is on a block. The sides are the
// span's (clipSides adds the accumulators to them) when `sides`; else the accumulators hold
// every voice. Inlined: once a span, its call would cost as much as a short span's clipping.
[[gnu::always_inline]] inline void clipFrames(const Player& p, bool sides, bool accumulators, int blocks, int from,
                                              int to, const int32_t* acc, int16_t* out) {
    const int perFrame = blockValues(isStereo(p.settings.outputMode)) / kBlockFrames;
    const int inBlocks = std::min(to, blocks * kBlockFrames) - from;
    if (inBlocks > 0) {
        if (sides) {
            vectors::clipSides(p.mixer.sides + from, p.mixer.sides + kSpanValues / 2 + from,
                               accumulators ? acc + 2 * from : nullptr, inBlocks, out);
        } else {
            clipValues(acc + from * perFrame, out, inBlocks * perFrame);
        }
        out += inBlocks * perFrame;
        from += inBlocks;
    }
    if (to > from) clipValues(acc + from * perFrame, out, (to - from) * perFrame);
}

}  // namespace

void mixFramesClipped(int blocks, int tail, int32_t* acc, int16_t* destination, int room, int16_t* ahead) {
    Player& p = playerState();
    if (p.mixer.rows == nullptr || blocks < 0 || tail < 0 || blocks + tail == 0) return;
    assert(tail < kBlockFrames);
    const SpanWritten written = mixSpanVoices(p, blocks, tail, acc);
    const bool sides = blocks > 0 && written.sides && p.mixer.vectorLevel >= vectors::Level::Avx512;
    if (blocks > 0 && !sides) joinSides(p, written, blocks, acc);
    const int frames = blocks * kBlockFrames + tail;
    if (room >= frames) {
        clipFrames(p, sides, written.accumulators, blocks, 0, frames, acc, destination);
        return;
    }
    // The blocks that fit go straight to the destination; the block the end falls in and the
    // part after it go through `rest`, to the destination as far as it reaches and then `ahead`.
    // The end falls in the last block or in the part, so `rest` holds at most a block and a
    // part (31 frames) and `ahead` at most 30 frames (the end a frame into the last block).
    const int perFrame = blockValues(isStereo(p.settings.outputMode)) / kBlockFrames;
    const int fit = room / kBlockFrames * kBlockFrames;
    assert(room >= 0 && frames - fit < 2 * kBlockFrames);
    clipFrames(p, sides, written.accumulators, blocks, 0, fit, acc, destination);
    // Two stereo blocks, and room to copy a whole `ahead` (of known size) from any frame.
    int16_t rest[2 * 2 * 2 * kBlockFrames];
    clipFrames(p, sides, written.accumulators, blocks, fit, frames, acc, rest);
    std::memcpy(destination + fit * perFrame, rest, size_t(room - fit) * perFrame * sizeof(int16_t));
    std::memcpy(ahead, rest + (room - fit) * perFrame, kAheadValues * sizeof(int16_t));
}

void clipValues(const int32_t* acc, int16_t* destination, int values) {
    int i = 0;
#if defined(__SSE2__)
    // Saturating packs are the limit to -32768 ... 32767.
    for (; i + 8 <= values; i += 8) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + i));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + i + 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + i), _mm_packs_epi32(a, b));
    }
#endif
    for (; i < values; ++i) destination[i] = int16_t(std::clamp(acc[i], -32768, 32767));
}

void clipBlock(int16_t* destination, bool stereo) {
    const int32_t* acc = playerState().mixer.accumulators;
    if (acc != nullptr) clipValues(acc, destination, stereo ? 2 * kBlockFrames : kBlockFrames);
}

void convertToEightBit(const int16_t* source, uint8_t* destination, int values, bool stereo) {
    auto eight = [](int16_t v) { return uint8_t((uint16_t(v) >> 8) + 0x80); };
    if (!stereo) {
        for (int i = 0; i < values; ++i) destination[i] = eight(source[i]);
        return;
    }
    // Each frame goes out right value first.
    for (int i = 0; i + 1 < values; i += 2) {
        destination[i] = eight(source[i + 1]);
        destination[i + 1] = eight(source[i]);
    }
}

void smoothHalf(int16_t* half, int values, const int16_t* previous, bool stereo, int passes, vectors::Level level) {
    const int sides = stereo ? 2 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        if (vectors::smoothPass(half, values, previous, stereo, level)) continue;
        for (int side = 0; side < sides; ++side) {
            int32_t y = previous[side];
            for (int i = side; i < values; i += sides) {
                y = (y + half[i]) >> 1;
                half[i] = int16_t(y);
            }
        }
    }
}

void finishHalf() {
    Player& p = playerState();
    OutputState& o = p.output;
    const bool stereo = isStereo(p.settings.outputMode);
    const bool first = o.currentHalf == 1;
    if (!o.sixteenBit) {
        if (o.stagingHost == nullptr) return;
        const int16_t* source = o.stagingHost + (first ? 0 : kStagingBytes / 4);
        uint8_t* destination = o.bufferHost + (first ? 0 : o.halfSize);
        convertToEightBit(source, destination, int(kStagingBytes / 4), stereo);
        return;
    }
    if (!p.settings.smoothing) return;
    int16_t* buffer = reinterpret_cast<int16_t*>(o.bufferHost);
    const int values = o.halfSize / 2;
    int16_t* half = buffer + (first ? 0 : values);
    if (p.settings.smoothingFilter == SmoothingFilter::Fitted) {
        fittedFilter(half, values, stereo, o.filterHistory);
        return;
    }
    if (p.settings.smoothingPasses == 0) return;
    const int sides = stereo ? 2 : 1;
    // The values just before the half in the ring: the end of the other half for the first.
    const int16_t* previous = first ? buffer + 2 * values - sides : half - sides;
    smoothHalf(half, values, previous, stereo, p.settings.smoothingPasses, p.mixer.vectorLevel);
}

}  // namespace playback
