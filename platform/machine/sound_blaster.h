// A Sound Blaster card on the port bus: its DSP and mixer, the transfer the DSP runs over the
// DMA controller, and its interrupt line. The card reads the DMA ring at the programmed rate
// and format and raises its line each time it has played a block, as the real cards do in
// auto-initialise mode; the program acknowledges by reading base + 0x0E (8-bit transfers) or
// base + 0x0F (16-bit transfers, 16-bit card only).
//
// Three models: "sb16" (DSP 4.05, mixer registers 0x80/0x81 reporting line 5, DMA 1 and 5),
// "sbpro" (DSP 3.02 with the stereo mixer; its installation sets BLASTER=A220 I5 D1 T4) and
// "sb2" (DSP 2.01, no mixer; BLASTER=A220 I5 D1 T3), all at base 0x220.
//
// Time: a real-time host with an audio device pulls the card's output from its own thread
// (SoundSource) and the card's interrupt is delivered from there: the thread holds the
// interrupt gate while it plays, so the handler runs before the card reads on (when the main
// line holds the gate the request waits for it, as on the real machine); otherwise the card is an
// event source on the machine's clock that plays one block per event and hands it to the
// host. Either way, once a stop (exit of auto-initialise output, or a DSP reset) has been
// written, no interrupt of the card is running any more or will start: an unserved request is
// withdrawn and the write returns only after a handler running on the audio thread has ended.
// When the main line serves the interrupt instead, the audio thread plays on beside it; from
// the request until the handler has acknowledged (it refills the ring before), the card passes
// over the ring's bytes unread and plays silence (a late refill sounds so on the real card
// too, if less quietly), so the two threads never share a byte without the card's lock or the
// gate between them.
//
// Not modelled: the FM synthesiser, MIDI port, recording, the mixer's volumes, the card's
// analogue output filter, a DSP that answers busy. A DMA channel that gives no data plays
// silence. An interrupt that is still unacknowledged when the next block ends is not raised
// again (the line is still high) and counts as late.
#pragma once

#include "platform/machine/host.h"
#include "platform/machine/host_mutex.h"
#include "platform/machine/port_bus.h"
#include "platform/machine/sound_blaster_dsp.h"
#include "platform/machine/sound_blaster_mixer.h"
#include "platform/machine/timeline.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string_view>

namespace platform {

class Dma8237Pair;
class Pic8259Pair;

struct SoundCardModel {
    const char* name;
    uint8_t dspMajor, dspMinor;
    uint16_t base;
    uint8_t line;
    uint8_t dma8;
    uint8_t dma16;          // 0: none
    bool mixer;             // a mixer chip at base + 4 and base + 5
    const char* blaster;    // the BLASTER value its installation puts in the environment, or null
};

// The model of a --card name; null for "none". Throws std::invalid_argument for other names.
const SoundCardModel* soundCardModel(std::string_view name);

class SoundBlaster : public PortDevice, public EventSource, public SoundSource {
public:
    // How the audio thread gets the card's interrupt served on itself: take the machine's
    // interrupt gate without waiting, serve the pending requests while holding it, let it go.
    struct Delivery {
        std::function<bool()> tryHold;
        std::function<void()> serveHeld;
        std::function<void()> release;
    };

    SoundBlaster(const SoundCardModel& model, Timeline& timeline, Dma8237Pair& dma, Pic8259Pair& pic, bool verbose);

    // Decides how the card plays: pulled by the host's audio device, or on the clock.
    void connect(Host& host, Delivery delivery);
    bool pulled() const { return pulled_.load(); }
    // Played on the clock: no audio thread reaches the card.
    void keepToOneThread() {
        lock_.setNeeded(false);
        deliveryLock_.setNeeded(false);
    }
    // The ports the card answers, for PortBus::install.
    void install(PortBus& bus);

    uint8_t portRead(uint16_t port) override;
    void portWrite(uint16_t port, uint8_t value) override;
    bool locksItself() const override { return true; }
    void afterPortWrite(uint16_t port, uint8_t value) override;

    int64_t nextEvent() const override { return nextBlockEnd_.load(std::memory_order_acquire); }
    void fire(int64_t when) override;

    size_t pullSound(int16_t* out, size_t frames, SoundFormat& format) override;

    struct Statistics {
        uint64_t blocks = 0;      // blocks played to their end
        uint64_t lateBlocks = 0;  // blocks that ended while the last interrupt was unacknowledged
        uint64_t refilledFrames = 0;  // pulled output: frames played as silence, see mayReadRing
    };
    Statistics statistics() const;
    bool playing() const;
    SoundFormat format() const;
    const SoundCardModel& model() const { return model_; }

private:
    static constexpr size_t kChunkFrames = 1024;

    void applyChange(SoundBlasterDsp::Change change);
    void beginTransfer();
    SoundFormat formatOf(const SoundBlasterDsp::Transfer& t) const;
    int64_t blockEndTime() const;
    // Plays up to `frames` frames of the current block; true when the block ended. `gateHeld`:
    // the audio thread holds the interrupt gate.
    size_t play(int16_t* out, size_t frames, bool& blockEnded, bool gateHeld);
    // The same frames as `play` plays them, read where they lie in memory when the ring holds
    // them as the host takes them (16-bit signed words, left first, in one stretch); null,
    // with nothing played, otherwise. For the card on the clock, whose host takes the frames
    // before the program can write the ring again.
    const int16_t* playInPlace(size_t frames, size_t& played, bool& blockEnded);
    int transferChannel() const;
    // Whether the card may read the DMA ring now. The program refills the ring in its handler,
    // which runs between the card's request and its acknowledgement; when the handler runs on
    // the main line (the audio thread did not get the gate), the card must keep off the ring
    // from the request until the acknowledgement. The acknowledgement passes the card's lock,
    // so what the card reads after it, the handler wrote before.
    bool mayReadRing(bool gateHeld) const;
    void readSamples(int16_t* out, size_t samples, bool gateHeld);
    void endBlock();
    // `n` frames of the block handed out; the block's end when they were its last.
    void framesPlayed(size_t n, bool& blockEnded);
    void updateInterruptStatus();
    void logUnmodelled();

    const SoundCardModel& model_;
    Timeline& timeline_;
    Dma8237Pair& dma_;
    Pic8259Pair& pic_;
    const bool verbose_;
    Host* host_ = nullptr;
    Delivery delivery_;
    std::atomic<bool> pulled_{false};
    std::atomic<bool> stopWritten_{false};  // a write stopped the output: wait for the audio thread

    SoundBlasterMixer mixer_;
    SoundBlasterDsp dsp_;
    mutable HostMutex lock_;               // card state: the main line's ports against the audio thread
    RecursiveHostMutex deliveryLock_;      // held while the audio thread delivers the interrupt

    SoundFormat format_;
    uint64_t framesLeft_ = 0;              // in the block that plays
    int64_t transferStart_ = 0;            // clocked: time the transfer started
    uint64_t blocksSinceStart_ = 0;
    std::atomic<int64_t> nextBlockEnd_{kNever};
    bool pending8_ = false, pending16_ = false;
    Statistics statistics_;
    std::array<bool, 256> logged_{};

    std::array<int16_t, kChunkFrames * 2> chunk_{};
    std::array<uint8_t, kChunkFrames * 4> raw_{};
};

}  // namespace platform
