#include "platform/machine/sound_blaster.h"

#include "platform/machine/dma8237.h"
#include "platform/machine/pic8259.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace platform {

namespace {

// Port offsets from the base.
constexpr uint16_t kMixerAddress = 0x04, kMixerData = 0x05, kReset = 0x06, kReadData = 0x0A;
constexpr uint16_t kWriteCommand = 0x0C, kReadStatus = 0x0E, kAcknowledge16 = 0x0F;

constexpr uint8_t kStatusSet = 0xFF, kStatusClear = 0x7F;  // bit 7 plus the bits that float high
constexpr uint8_t kInterrupt8 = 0x01, kInterrupt16 = 0x02;

constexpr SoundCardModel kModels[] = {
    {"sb16", 4, 5, 0x220, 5, 1, 5, true, nullptr},
    {"sbpro", 3, 2, 0x220, 5, 1, 0, true, "A220 I5 D1 T4"},
    {"sb2", 2, 1, 0x220, 5, 1, 0, false, "A220 I5 D1 T3"},
};

uint8_t interruptSelect(uint8_t line) {
    switch (line) {
    case 2: return 0x01;
    case 5: return 0x02;
    case 7: return 0x04;
    case 10: return 0x08;
    default: return 0;
    }
}

uint8_t dmaSelect(uint8_t dma8, uint8_t dma16) {
    uint8_t v = 0;
    if (dma8 == 0) v |= 0x01;
    if (dma8 == 1) v |= 0x02;
    if (dma8 == 3) v |= 0x08;
    if (dma16 >= 5 && dma16 <= 7) v |= uint8_t(0x20 << (dma16 - 5));
    return v;
}

}  // namespace

const SoundCardModel* soundCardModel(std::string_view name) {
    if (name == "none") return nullptr;
    for (const auto& m : kModels)
        if (name == m.name) return &m;
    throw std::invalid_argument("unknown sound card '" + std::string(name) + "' (none, sb2, sbpro or sb16)");
}

SoundBlaster::SoundBlaster(const SoundCardModel& model, Timeline& timeline, Dma8237Pair& dma, Pic8259Pair& pic,
                           bool verbose)
    : model_(model),
      timeline_(timeline),
      dma_(dma),
      pic_(pic),
      verbose_(verbose),
      mixer_(model.dspMajor >= 4, interruptSelect(model.line), dmaSelect(model.dma8, model.dma16)),
      dsp_(model.dspMajor, model.dspMinor, model.mixer ? &mixer_ : nullptr) {}

void SoundBlaster::connect(Host& host, Delivery delivery) {
    host_ = &host;
    delivery_ = std::move(delivery);
    pulled_.store(host.attachSound(*this));
}

void SoundBlaster::install(PortBus& bus) {
    const uint16_t b = model_.base;
    if (model_.mixer) bus.install(*this, {{uint16_t(b + kMixerAddress), 2}});
    bus.install(*this, {{uint16_t(b + kReset), 1},
                        {uint16_t(b + kReadData), 1},
                        {uint16_t(b + kWriteCommand), 1, true},
                        {uint16_t(b + kReadStatus), 1, true}});
    if (model_.dspMajor >= 4) bus.install(*this, {{uint16_t(b + kAcknowledge16), 1}});
}

uint8_t SoundBlaster::portRead(uint16_t port) {
    std::lock_guard g(lock_);
    switch (port - model_.base) {
    case kMixerData: return mixer_.readData();
    case kReadData: return dsp_.readData();
    case kWriteCommand: return kStatusClear;  // always ready for the next byte
    case kReadStatus:
        pending8_ = false;
        updateInterruptStatus();
        return dsp_.dataAvailable() ? kStatusSet : kStatusClear;
    case kAcknowledge16:
        pending16_ = false;
        updateInterruptStatus();
        return kStatusSet;
    default: return 0xFF;
    }
}

void SoundBlaster::portWrite(uint16_t port, uint8_t value) {
    std::lock_guard g(lock_);
    switch (port - model_.base) {
    case kMixerAddress: mixer_.selectRegister(value); break;
    case kMixerData: mixer_.writeData(value); break;
    case kReset:
        applyChange(dsp_.writeReset(value));
        if (value & 1) applyChange(SoundBlasterDsp::Change::Stopped);  // a reset also clears a request
        break;
    case kWriteCommand:
        applyChange(dsp_.writeCommand(value));
        logUnmodelled();
        break;
    default: break;
    }
}

void SoundBlaster::afterPortWrite(uint16_t, uint8_t) {
    if (!stopWritten_.exchange(false)) return;
    if (!pulled_.load()) return;
    // A handler the audio thread is running ends before the stop returns; none starts after.
    deliveryLock_.lock();
    deliveryLock_.unlock();
}

void SoundBlaster::applyChange(SoundBlasterDsp::Change change) {
    if (change == SoundBlasterDsp::Change::Started) {
        beginTransfer();
    } else if (change == SoundBlasterDsp::Change::Stopped) {
        nextBlockEnd_.store(kNever, std::memory_order_release);
        stopWritten_.store(true);
        if (pending8_ || pending16_) pic_.lower(model_.line);
        pending8_ = pending16_ = false;
        updateInterruptStatus();
    }
}

SoundFormat SoundBlaster::formatOf(const SoundBlasterDsp::Transfer& t) const {
    uint64_t num = 1, den = 1;
    dsp_.framePeriod(num, den);
    SoundFormat f;
    f.channels = t.stereo ? 2 : 1;
    f.rate = uint32_t((uint64_t(kNanosPerSecond) * den + num / 2) / num);
    return f;
}

void SoundBlaster::beginTransfer() {
    const auto& t = dsp_.transfer();
    format_ = formatOf(t);
    framesLeft_ = std::max<uint64_t>(1, t.blockSamples / format_.channels);
    transferStart_ = timeline_.now();
    blocksSinceStart_ = 0;
    nextBlockEnd_.store(pulled_.load() ? kNever : blockEndTime(), std::memory_order_release);
}

int64_t SoundBlaster::blockEndTime() const {
    uint64_t num = 1, den = 1;
    dsp_.framePeriod(num, den);
    uint64_t blockFrames = std::max<uint64_t>(1, dsp_.transfer().blockSamples / format_.channels);
    return periodicTime(transferStart_, blocksSinceStart_ + 1, blockFrames * num, den);
}

int SoundBlaster::transferChannel() const {
    return dsp_.transfer().sixteenBit && model_.dma16 ? model_.dma16 : model_.dma8;
}

bool SoundBlaster::mayReadRing(bool gateHeld) const {
    // Off the audio thread, or with the gate in hand, no handler runs beside the card; and a
    // handler that ran on the main line has acknowledged under the card's lock.
    if (!pulled_.load(std::memory_order_relaxed) || gateHeld) return true;
    return !pending8_ && !pending16_;
}

void SoundBlaster::readSamples(int16_t* out, size_t samples, bool gateHeld) {
    const auto& t = dsp_.transfer();
    const bool words = t.sixteenBit;
    const int channel = transferChannel();
    const size_t sampleBytes = words ? 2 : 1;
    if (!mayReadRing(gateHeld)) {
        // The handler may be writing these bytes: the card moves on over them unread and
        // plays silence, as a late refill sounds.
        dma_.skip(channel, channel >= 4 ? samples : samples * sampleBytes);
        std::fill(out, out + samples, int16_t(0));
        statistics_.refilledFrames += samples / format_.channels;
        return;
    }
    if (words && std::endian::native == std::endian::little) {
        // Words in memory order are the host's: the transfer goes straight to the output.
        size_t units = channel >= 4 ? samples : samples * 2;
        size_t got = dma_.transfer(channel, reinterpret_cast<uint8_t*>(out), units) * (channel >= 4 ? 2 : 1) / 2;
        if (!t.isSigned)
            for (size_t i = 0; i < got; ++i) out[i] = int16_t(uint16_t(out[i]) ^ 0x8000);
        std::fill(out + got, out + samples, int16_t(0));  // the DMA gave nothing: silence
        return;
    }
    while (samples > 0) {
        size_t k = std::min(samples, raw_.size() / sampleBytes);
        size_t units = channel >= 4 ? k : k * sampleBytes;
        size_t got = dma_.transfer(channel, raw_.data(), units) * (channel >= 4 ? 2 : 1) / sampleBytes;
        for (size_t i = 0; i < got; ++i) {
            if (words) {
                uint16_t v = uint16_t(raw_[2 * i] | (raw_[2 * i + 1] << 8));
                out[i] = int16_t(t.isSigned ? v : uint16_t(v ^ 0x8000));
            } else {
                uint8_t b = raw_[i];
                out[i] = int16_t((t.isSigned ? int(int8_t(b)) : int(b) - 128) * 256);
            }
        }
        std::fill(out + got, out + k, int16_t(0));  // the DMA gave nothing: silence
        out += k;
        samples -= k;
    }
}

size_t SoundBlaster::play(int16_t* out, size_t frames, bool& blockEnded, bool gateHeld) {
    size_t n = size_t(std::min<uint64_t>(frames, framesLeft_));
    size_t samples = n * format_.channels;
    readSamples(out, samples, gateHeld);
    if (dsp_.transfer().rightFirst)
        for (size_t i = 0; i + 1 < samples; i += 2) std::swap(out[i], out[i + 1]);
    // The older DSPs' output passes the speaker switch; the 4.x DSP ignores it.
    if (dsp_.major() < 4 && !dsp_.speakerOn()) std::fill(out, out + samples, int16_t(0));
    framesPlayed(n, blockEnded);
    return n;
}

void SoundBlaster::framesPlayed(size_t n, bool& blockEnded) {
    framesLeft_ -= n;
    blockEnded = framesLeft_ == 0;
    if (blockEnded) endBlock();
}

const int16_t* SoundBlaster::playInPlace(size_t frames, size_t& played, bool& blockEnded) {
    const auto& t = dsp_.transfer();
    if (std::endian::native != std::endian::little || !t.sixteenBit || !t.isSigned || t.rightFirst) return nullptr;
    if ((dsp_.major() < 4 && !dsp_.speakerOn()) || !mayReadRing(false)) return nullptr;
    const size_t n = size_t(std::min<uint64_t>(frames, framesLeft_));
    const size_t samples = n * format_.channels;
    const int channel = transferChannel();
    const size_t units = channel >= 4 ? samples : samples * 2;
    const uint8_t* bytes = dma_.nextStretch(channel, units);
    if (bytes == nullptr || reinterpret_cast<uintptr_t>(bytes) % alignof(int16_t) != 0) return nullptr;
    dma_.skip(channel, units);
    framesPlayed(n, blockEnded);
    played = n;
    return reinterpret_cast<const int16_t*>(bytes);
}

void SoundBlaster::endBlock() {
    const auto& t = dsp_.transfer();
    ++statistics_.blocks;
    ++blocksSinceStart_;
    bool& pending = t.sixteenBit ? pending16_ : pending8_;
    if (pending) {
        ++statistics_.lateBlocks;
    } else {
        pending = true;
        pic_.raise(model_.line);
        updateInterruptStatus();
    }
    if (t.autoInitialise) {
        framesLeft_ = std::max<uint64_t>(1, t.blockSamples / format_.channels);
    } else {
        dsp_.endTransfer();
        nextBlockEnd_.store(kNever, std::memory_order_release);
    }
}

void SoundBlaster::fire(int64_t) {
    for (bool ended = false; !ended;) {
        size_t n = 0;
        SoundFormat f;
        const int16_t* samples = nullptr;
        {
            std::lock_guard g(lock_);
            if (!dsp_.transfer().running) {
                nextBlockEnd_.store(kNever, std::memory_order_release);
                return;
            }
            // The handler that refills the ring runs after this event, so the host may take
            // the frames from the ring itself.
            samples = playInPlace(kChunkFrames, n, ended);
            if (samples == nullptr) {
                n = play(chunk_.data(), kChunkFrames, ended, false);
                samples = chunk_.data();
            }
            f = format_;
        }
        if (host_) host_->soundPlayed(samples, n, f);
    }
    std::lock_guard g(lock_);
    if (dsp_.transfer().running) nextBlockEnd_.store(blockEndTime(), std::memory_order_release);
}

size_t SoundBlaster::pullSound(int16_t* out, size_t frames, SoundFormat& format) {
    if (frames == 0) return 0;
    std::lock_guard d(deliveryLock_);
    // Holding the gate from before the block's end keeps the main line from taking the request
    // and running the handler while this thread reads on into the half being refilled.
    const bool held = delivery_.tryHold && delivery_.tryHold();
    bool ended = false;
    size_t n = frames;
    {
        std::lock_guard g(lock_);
        format = format_;
        if (dsp_.transfer().running) n = play(out, frames, ended, held);
        else std::fill(out, out + frames * format.channels, int16_t(0));
    }
    if (held) {
        if (ended) delivery_.serveHeld();
        delivery_.release();
    }
    return n;
}

void SoundBlaster::updateInterruptStatus() {
    mixer_.setInterruptStatus(uint8_t((pending8_ ? kInterrupt8 : 0) | (pending16_ ? kInterrupt16 : 0)));
}

void SoundBlaster::logUnmodelled() {
    uint8_t command = 0;
    if (!dsp_.takeUnmodelled(command) || !verbose_ || logged_[command]) return;
    logged_[command] = true;
    std::fprintf(stderr, "sound card: DSP command 0x%02X is not modelled\n", command);
}

SoundBlaster::Statistics SoundBlaster::statistics() const {
    std::lock_guard g(lock_);
    return statistics_;
}

bool SoundBlaster::playing() const {
    std::lock_guard g(lock_);
    return dsp_.transfer().running;
}

SoundFormat SoundBlaster::format() const {
    std::lock_guard g(lock_);
    return format_;
}

}  // namespace platform
