#include "player/playback/output_cycle.h"

#include "platform/machine/machine.h"
#include "player/playback/mixer.h"
#include "player/playback/player_state.h"
#include "player/playback/pitch.h"
#include "player/playback/sequencer.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace playback {

void clearOutputBuffer() {
    OutputState& o = playerState().output;
    if (o.bufferHost != nullptr) std::memset(o.bufferHost, o.sixteenBit ? 0 : 0x80, o.bufferSize);
    o.currentHalf = 0;
    o.mixingArmed = false;
    o.interrupts = 0;
    o.framesMixed = 0;
    o.aheadFrames = 0;
    o.residuesCarriedAt = 0;
    o.filterHistory = {};
}

uint32_t leadInFrames() {
    const Player& p = playerState();
    const uint32_t halfFrames = p.output.halfSize / (p.output.sixteenBit ? 2 : 1) / (isStereo(p.settings.outputMode) ? 2 : 1);
    return 3 * halfFrames;
}

namespace {

// Mixes from the fill position to the fill end, the frames mixed ahead first. Each tick takes
// effect on its own frame: blocks are mixed from a tick on, and the part of a block left before
// the next tick is mixed as a part. A sub-step is two frames; a tick runs on a sub-step before
// its frames are mixed.
void mixUntilHalfEnd(Player& p, uint8_t* destination, int values) {
    OutputState& o = p.output;
    // A frame is 4 bytes in stereo, 2 in mono.
    const uint32_t frameShift = values == 2 * kBlockFrames ? 2 : 1;
    const uint32_t frameBytes = 1u << frameShift;
    int32_t* acc = p.mixer.spanAccumulators;
    const auto at = [&] { return reinterpret_cast<int16_t*>(destination + o.fillPosition); };
    // The frames the last half mixed ahead: the whole buffer at once (a copy of known size),
    // the bytes after those frames written over by the mixing that follows.
    static_assert(sizeof o.ahead <= kStagingBytes / 4, "a half has room for the whole buffer");
    if (o.aheadFrames > 0) {
        assert(o.fillEnd - o.fillPosition >= sizeof o.ahead);
        std::memcpy(at(), o.ahead, sizeof o.ahead);
        o.fillPosition += o.aheadFrames * frameBytes;
        o.aheadFrames = 0;
    }
    uint32_t run = 0;  // sub-steps run whose frames are not mixed yet
    const uint32_t spanFrames = uint32_t(kSpanValues / values) * kBlockFrames;
    while (o.fillPosition < o.fillEnd) {
        if (run == 0 && subStepsBeforeTick(p) == 0) {
            carryStepResidues(p, uint32_t(o.framesMixed - o.residuesCarriedAt));
            o.residuesCarriedAt = o.framesMixed;
            sequencerSubStep(p);
            run = 1;
        }
        const uint64_t toTick = 2 * (uint64_t(run) + subStepsBeforeTick(p));
        const uint32_t room = (o.fillEnd - o.fillPosition) >> frameShift;
        // Whole blocks towards the tick, at most a span and the last one perhaps past the
        // half's end; then, when they reach the tick, the part of a block before it.
        const uint32_t blocks = uint32_t(std::min<uint64_t>({toTick, room + kBlockFrames - 1, spanFrames})) / kBlockFrames;
        const uint64_t rest = toTick - blocks * kBlockFrames;
        const uint32_t tail = rest < kBlockFrames && (blocks + 1) * kBlockFrames <= spanFrames ? uint32_t(rest) : 0;
        const uint32_t frames = blocks * kBlockFrames + tail;
        sequencerSubSteps(p, frames / 2 - run);
        run = 0;
        // What the half has no room for waits for the next one.
        mixFramesClipped(int(blocks), int(tail), acc, at(), int(room), o.ahead);
        o.framesMixed += frames;
        o.aheadFrames = frames > room ? frames - room : 0;
        o.fillPosition += std::min(frames, room) * frameBytes;
    }
}

}  // namespace

void mixHalf() {
    Player& p = playerState();
    OutputState& o = p.output;
    if (o.bufferHost == nullptr || p.mixer.rows == nullptr) return;
    const bool stereo = isStereo(p.settings.outputMode);
    const bool first = o.currentHalf == 1;
    uint8_t* destination;
    if (o.sixteenBit) {
        destination = o.bufferHost;
        o.fillPosition = first ? 0 : o.halfSize;
        o.fillEnd = o.fillPosition + o.halfSize;
    } else {
        if (o.stagingHost == nullptr) return;
        destination = reinterpret_cast<uint8_t*>(o.stagingHost);
        o.fillPosition = first ? 0 : kStagingBytes / 2;
        o.fillEnd = o.fillPosition + kStagingBytes / 2;
    }
    const int values = blockValues(stereo);
    if (p.settings.held.load(std::memory_order_relaxed)) {
        // Held: silence, and the song clock stands. Nothing of the song's state is touched
        // (the frame count neither), so the main line may move the song meanwhile.
        std::memset(destination + o.fillPosition, 0, o.fillEnd - o.fillPosition);
        finishHalf();
        return;
    }
    mixUntilHalfEnd(p, destination, values);
    // The half is filled exactly, never past it.
    assert(o.fillPosition == o.fillEnd);
    finishHalf();
}

}  // namespace playback

#include "drivers/dma_programming.h"
#include "drivers/dsp_programming.h"
#include "drivers/interrupt_controller.h"
#include "drivers/sound_blaster_detection.h"

namespace playback {

namespace {

constexpr uint16_t kBuffer16 = 4096;
constexpr uint16_t kBuffer8 = 2048;

// Allocates the ring buffer and programs the channel for all of it; a buffer that would
// cross a DMA page is kept allocated (so the next one lands elsewhere) and a second one
// tried. False when both cross or the heap has no room.
bool setUpChannel(OutputState& o, uint8_t channel, bool sixteenBitChannel) {
    platform::Heap& heap = platform::pc().heap;
    if (sixteenBitChannel) drivers::setDmaMode16(channel);
    else drivers::setDmaMode8(channel);
    for (int attempt = 0; attempt < 2; ++attempt) {
        platform::FarPtr buffer = heap.allocate(o.bufferSize);
        if (buffer.isNull()) return false;
        bool crosses = sixteenBitChannel ? drivers::programDma16(channel, buffer, uint16_t(o.bufferSize / 2))
                                         : drivers::programDma8(channel, buffer, o.bufferSize);
        if (!crosses) {
            o.buffer = buffer;
            o.bufferHost = heap.host(buffer);
            return true;
        }
    }
    return false;
}

}  // namespace

void setUpOutputBuffers() {
    OutputState& o = playerState().output;
    const drivers::SoundCardConfig& card = drivers::soundCard();
    drivers::endOfInterrupt(card.interruptLine);
    o.buffer = o.staging = {};
    o.bufferHost = nullptr;
    o.stagingHost = nullptr;
    o.sixteenBit = card.sixteenBitCard();
    bool ok;
    if (o.sixteenBit) {
        o.bufferSize = kBuffer16;
        o.halfSize = kBuffer16 / 2;
        ok = card.dma16 != 0 ? setUpChannel(o, card.dma16, true) : setUpChannel(o, card.dma8, false);
    } else {
        o.bufferSize = kBuffer8;
        o.halfSize = kBuffer8 / 2;
        ok = setUpChannel(o, card.dma8, false);
        if (ok) {
            o.staging = platform::pc().heap.allocate(kStagingBytes);
            ok = !o.staging.isNull();
            if (ok) o.stagingHost = reinterpret_cast<int16_t*>(platform::pc().heap.host(o.staging));
            drivers::setBlockSize(o.halfSize);
        }
    }
    if (!ok) {
        o.bufferHost = nullptr;
        o.stagingHost = nullptr;
        player::playerError() = player::load_error::kOutputBuffer;
    }
}

namespace {
thread_local int interruptDepth = 0;
}

bool inSoundInterrupt() { return interruptDepth > 0; }

void soundInterrupt(platform::Regs&) {
    ++interruptDepth;
    Player& p = playerState();
    OutputState& o = p.output;
    o.currentHalf ^= 1;
    ++o.interrupts;
    if (o.mixingArmed.load(std::memory_order_relaxed)) {
        o.mixingArmed = false;
        mixHalf();
        o.mixingArmed = true;
    } else {
        o.mixingArmed = true;
    }
    drivers::acknowledgeSoundCard();
    drivers::endOfInterrupt(drivers::soundCard().interruptLine);
    --interruptDepth;
}

void releaseOutputBuffers() {
    OutputState& o = playerState().output;
    o.buffer = o.staging = {};
    o.bufferHost = nullptr;
    o.stagingHost = nullptr;
}

}  // namespace playback
