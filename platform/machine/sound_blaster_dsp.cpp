#include "platform/machine/sound_blaster_dsp.h"

#include "platform/machine/sound_blaster_mixer.h"
#include "platform/machine/timeline.h"

#include <algorithm>

namespace platform {

namespace {

constexpr uint8_t kResetAnswer = 0xAA;
constexpr uint8_t kModeSigned = 0x10, kModeStereo = 0x20;
constexpr uint8_t kCommandInput = 0x08, kCommandAutoInitialise = 0x04;
// The rates a 4.x DSP accepts.
constexpr uint16_t kLowestRate = 5000, kHighestRate = 45000;

}  // namespace

SoundBlasterDsp::SoundBlasterDsp(uint8_t major, uint8_t minor, const SoundBlasterMixer* mixer)
    : major_(major), minor_(minor), mixer_(mixer) {}

SoundBlasterDsp::CommandInfo SoundBlasterDsp::info(uint8_t command) {
    if (command >= 0xB0 && command <= 0xCF) return {3, 4, true};
    switch (command) {
    case 0x10: return {1, 1, true};
    case 0x14: return {2, 1, true};
    case 0x1C: return {0, 2, true};
    case 0x40: return {1, 1, true};
    case 0x41: case 0x42: return {2, 4, true};
    case 0x48: return {2, 2, true};
    case 0x90: case 0x91: return {0, 2, true};
    case 0xD1: case 0xD3: case 0xD8: case 0xDA: case 0xE1: return {0, 1, true};
    case 0xD9: return {0, 4, true};
    case 0xE0: return {1, 2, true};
    default: return {0, 1, false};
    }
}

void SoundBlasterDsp::push(uint8_t value) {
    if (queued_ == queue_.size()) return;
    queue_[(queueHead_ + queued_) % queue_.size()] = value;
    ++queued_;
}

uint8_t SoundBlasterDsp::readData() {
    if (queued_ == 0) return queue_[(queueHead_ + queue_.size() - 1) % queue_.size()];  // the last byte again
    uint8_t v = queue_[queueHead_];
    queueHead_ = uint8_t((queueHead_ + 1) % queue_.size());
    --queued_;
    return v;
}

SoundBlasterDsp::Change SoundBlasterDsp::writeReset(uint8_t value) {
    bool high = value & 1;
    Change change = Change::None;
    if (high && !resetHigh_) {
        change = transfer_.running ? Change::Stopped : Change::None;
        transfer_ = {};
        highSpeed_ = false;
        speaker_ = false;
        expected_ = 0;
        queued_ = 0;
    } else if (!high && resetHigh_) {
        push(kResetAnswer);
    }
    resetHigh_ = high;
    return change;
}

SoundBlasterDsp::Change SoundBlasterDsp::writeCommand(uint8_t value) {
    if (resetHigh_ || highSpeed_) return Change::None;  // only a reset ends high-speed mode
    if (expected_ > 0) {
        parameters_[received_++] = value;
        return --expected_ == 0 ? execute() : Change::None;
    }
    command_ = value;
    received_ = 0;
    CommandInfo i = info(value);
    if (!i.modelled || major_ < i.minimumMajor) {
        unmodelled_ = value;
        return Change::None;
    }
    expected_ = i.parameters;
    return expected_ == 0 ? execute() : Change::None;
}

SoundBlasterDsp::Change SoundBlasterDsp::execute() {
    const auto& p = parameters_;
    uint16_t lowHigh = uint16_t(p[0] | (p[1] << 8));
    switch (command_) {
    case 0x14: return startOldOutput(false, false, uint32_t(lowHigh) + 1);
    case 0x1C: return startOldOutput(true, false, uint32_t(blockSize_) + 1);
    case 0x40:
        timeConstant_ = p[0];
        rateFromHz_ = false;
        break;
    case 0x41: case 0x42:
        rateHz_ = std::clamp(uint16_t((p[0] << 8) | p[1]), kLowestRate, kHighestRate);
        rateFromHz_ = true;
        break;
    case 0x48: blockSize_ = lowHigh; break;
    case 0x90: return startOldOutput(true, true, uint32_t(blockSize_) + 1);
    case 0x91: return startOldOutput(false, true, uint32_t(blockSize_) + 1);
    case 0xD1: speaker_ = true; break;
    case 0xD3: speaker_ = false; break;
    case 0xD8: push(speaker_ ? 0xFF : 0x00); break;
    case 0xD9: return stop(true);
    case 0xDA: return stop(false);
    case 0xE0: push(uint8_t(~p[0])); break;
    case 0xE1:
        push(major_);
        push(minor_);
        break;
    default:
        if (command_ >= 0xB0 && command_ <= 0xCF)
            return startOutput(command_, p[0], uint32_t(uint16_t(p[1] | (p[2] << 8))) + 1);
        break;
    }
    return Change::None;
}

SoundBlasterDsp::Change SoundBlasterDsp::startOldOutput(bool autoInitialise, bool highSpeed, uint32_t samples) {
    transfer_ = {};
    transfer_.running = true;
    transfer_.autoInitialise = autoInitialise;
    transfer_.stereo = mixer_ && major_ == 3 && mixer_->stereo();
    transfer_.rightFirst = transfer_.stereo;
    transfer_.blockSamples = samples;
    highSpeed_ = highSpeed;
    return Change::Started;
}

SoundBlasterDsp::Change SoundBlasterDsp::startOutput(uint8_t command, uint8_t mode, uint32_t samples) {
    if (command & kCommandInput) return Change::None;  // recording: not modelled
    transfer_ = {};
    transfer_.running = true;
    transfer_.autoInitialise = command & kCommandAutoInitialise;
    transfer_.sixteenBit = command < 0xC0;
    transfer_.stereo = mode & kModeStereo;
    transfer_.isSigned = mode & kModeSigned;
    transfer_.blockSamples = samples;
    return Change::Started;
}

SoundBlasterDsp::Change SoundBlasterDsp::stop(bool sixteenBit) {
    if (!transfer_.running || !transfer_.autoInitialise || transfer_.sixteenBit != sixteenBit) return Change::None;
    transfer_.running = false;
    return Change::Stopped;
}

void SoundBlasterDsp::framePeriod(uint64_t& numerator, uint64_t& denominator) const {
    uint64_t channels = transfer_.stereo ? 2 : 1;
    if (rateFromHz_) {
        numerator = uint64_t(kNanosPerSecond);
        denominator = rateHz_;
    } else {
        // The time constant gives microseconds per sample, channels taking turns.
        numerator = uint64_t(256 - timeConstant_) * 1000 * channels;
        denominator = 1;
    }
}

bool SoundBlasterDsp::takeUnmodelled(uint8_t& command) {
    if (unmodelled_ < 0) return false;
    command = uint8_t(unmodelled_);
    unmodelled_ = -1;
    return true;
}

}  // namespace platform
