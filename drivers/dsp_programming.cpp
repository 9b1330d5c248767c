#include "drivers/dsp_programming.h"

#include "drivers/sound_blaster_detection.h"
#include "platform/machine/machine.h"

#include <algorithm>
#include <cmath>

namespace drivers {

namespace {

constexpr uint8_t kBusy = 0x80, kDataReady = 0x80;
constexpr uint8_t kSetTimeConstant = 0x40, kSetOutputRate = 0x41, kSetBlockSize = 0x48;
constexpr uint8_t kOutput16 = 0xB6;  // 16-bit, auto-initialise, FIFO on, output
constexpr uint8_t kModeSignedStereo = 0x30, kModeSignedMono = 0x10;
constexpr uint8_t kSpeakerOn = 0xD1, kHighSpeedAutoInitialise = 0x90;
constexpr uint8_t kExitAutoInitialise16 = 0xD9;
constexpr uint8_t kResetAnswer = 0xAA;
constexpr int kStopResetTries = 300;
constexpr int64_t kNanosPerMilli = 1'000'000;

struct DspState {
    uint8_t stopCommand = 0;
};

DspState& state() { return platform::programUnit<DspState>(); }

uint8_t low(uint16_t v) { return uint8_t(v & 0xFF); }
uint8_t high(uint16_t v) { return uint8_t(v >> 8); }

void resetForStop(const SoundCardConfig& c) {
    auto& bus = platform::pc().bus;
    bus.out8(c.resetPort, 1);
    waitMs(1);
    bus.out8(c.resetPort, 0);
    for (uint32_t i = 0; i < kDspPollLimit && !(bus.in8(c.readStatusPort) & kDataReady); ++i) {
    }
    for (int i = 0; i < kStopResetTries; ++i) {
        if (bus.in8(c.readDataPort) == kResetAnswer) return;
        waitMs(1);
    }
}

}  // namespace

void writeDsp(uint8_t value) {
    const SoundCardConfig& c = soundCard();
    if (c.base == 0) return;
    auto& bus = platform::pc().bus;
    for (uint32_t i = 0; i < kDspPollLimit; ++i) {
        if (!(bus.in8(c.writePort) & kBusy)) {
            bus.out8(c.writePort, value);
            return;
        }
    }
}

uint8_t readDsp() {
    const SoundCardConfig& c = soundCard();
    if (c.base == 0) return 0;
    auto& bus = platform::pc().bus;
    for (uint32_t i = 0; i < kDspPollLimit && !(bus.in8(c.readStatusPort) & kDataReady); ++i) {
    }
    return bus.in8(c.readDataPort);
}

void setOutputRate16(uint16_t rate) {
    if (!soundCard().ready) return;
    writeDsp(kSetOutputRate);
    writeDsp(high(rate));
    writeDsp(low(rate));
}

uint16_t timeConstant(uint16_t rate, bool stereo) {
    double r = double(rate) * (stereo ? 2 : 1);
    if (r <= 0) return 0;
    double tc = std::trunc(65536.0 - 256000000.0 / r);
    return uint16_t(std::clamp(tc, 0.0, 65535.0));
}

void setRateConstant(uint16_t rate, bool stereo) {
    if (!soundCard().ready) return;
    writeDsp(kSetTimeConstant);
    writeDsp(high(timeConstant(rate, stereo)));
}

void setBlockSize(uint16_t bytes) {
    if (!soundCard().ready) return;
    uint16_t n = uint16_t(bytes - 1);
    writeDsp(kSetBlockSize);
    writeDsp(low(n));
    writeDsp(high(n));
}

void startOutput(uint8_t outputMode, uint16_t halfSize) {
    const SoundCardConfig& c = soundCard();
    if (!c.ready) return;
    if (c.sixteenBitCard()) {
        if (outputMode != 1 && outputMode != 3) return;
        uint16_t n = uint16_t(halfSize / 2 - 1);
        writeDsp(kOutput16);
        writeDsp(outputMode == 1 ? kModeSignedStereo : kModeSignedMono);
        writeDsp(low(n));
        writeDsp(high(n));
        state().stopCommand = kExitAutoInitialise16;
    } else if (c.dspMajor == '3') {
        writeDsp(kSpeakerOn);
        writeDsp(kHighSpeedAutoInitialise);
    }
}

void stopOutput() {
    const SoundCardConfig& c = soundCard();
    if (!c.ready) return;
    if (c.sixteenBitCard()) {
        // Before any start there is nothing to stop, and no command to stop it with.
        if (state().stopCommand != 0) writeDsp(state().stopCommand);
    } else if (c.dspMajor == '3') {
        resetForStop(c);
    }
}

void waitMs(uint16_t n) {
    if (n == 0) return;
    platform::pc().wait(int64_t(n) * kNanosPerMilli);
}

uint8_t readMixer(uint8_t reg) {
    const SoundCardConfig& c = soundCard();
    if (!c.ready) return 0;
    auto& bus = platform::pc().bus;
    bus.out8(c.mixerAddressPort, reg);
    return bus.in8(c.mixerDataPort);
}

void writeMixer(uint8_t reg, uint8_t value) {
    const SoundCardConfig& c = soundCard();
    if (!c.ready) return;
    auto& bus = platform::pc().bus;
    bus.out8(c.mixerAddressPort, reg);
    bus.out8(c.mixerDataPort, value);
}

void acknowledgeSoundCard() {
    const SoundCardConfig& c = soundCard();
    if (c.ready) platform::pc().bus.in8(c.acknowledgePort);
}

}  // namespace drivers
