#include "drivers/sound_blaster_detection.h"

#include "drivers/dsp_programming.h"
#include "platform/machine/machine.h"

#include <cctype>

namespace drivers {

namespace {

constexpr uint16_t kProbeBases[] = {0x220, 0x200, 0x210, 0x230, 0x240};
constexpr int kResetTries = 5;
constexpr uint8_t kResetAnswer = 0xAA;
constexpr uint8_t kDataReady = 0x80;
constexpr uint8_t kVersionCommand = 0xE1;
constexpr uint8_t kMixerInterruptSelect = 0x80, kMixerDmaSelect = 0x81;
constexpr uint32_t kEnvironmentBytes = 2048;  // the environment block's size
constexpr size_t kEntrySearchLimit = 255;
constexpr size_t kBlasterCopyLength = 80;


void setPorts(SoundCardConfig& c, uint16_t base) {
    c.base = base;
    c.resetPort = uint16_t(base + 0x06);
    c.readDataPort = uint16_t(base + 0x0A);
    c.writePort = uint16_t(base + 0x0C);
    c.readStatusPort = uint16_t(base + 0x0E);
    c.mixerAddressPort = uint16_t(base + 0x04);
    c.mixerDataPort = uint16_t(base + 0x05);
    c.acknowledge16Port = uint16_t(base + 0x0F);
}

uint8_t readMixerRegister(const SoundCardConfig& c, uint8_t reg) {
    auto& bus = platform::pc().bus;
    bus.out8(c.mixerAddressPort, reg);
    return bus.in8(c.mixerDataPort);
}

// Line and channels from the 16-bit card's mixer.
CardError configureFromMixer(SoundCardConfig& c) {
    c.acknowledgePort = c.acknowledge16Port;
    switch (readMixerRegister(c, kMixerInterruptSelect) & 0x0F) {
    case 8: c.interruptLine = 10; break;
    case 4: c.interruptLine = 7; break;
    case 2: c.interruptLine = 5; break;
    case 1: c.interruptLine = 2; break;
    default: return CardError::InterruptSelect;
    }
    uint8_t v = readMixerRegister(c, kMixerDmaSelect);
    switch (v & 0xE0) {
    case 0x80: c.dma16 = 7; break;
    case 0x40: c.dma16 = 6; break;
    case 0x20: c.dma16 = 5; break;
    default: c.dma16 = 0; break;
    }
    switch (v & 0x0B) {
    case 8: c.dma8 = 3; break;
    case 2: c.dma8 = 1; break;
    case 1: c.dma8 = 0; break;
    default: break;  // the 8-bit channel stays as it was
    }
    return CardError::None;
}

// The decimal number (one or two digits) after the first occurrence of `field`; -1 when the
// field is missing or no digit follows it.
int fieldNumber(const std::string& value, const char* field) {
    size_t at = value.find(field);
    if (at == std::string::npos) return -1;
    size_t p = at + 2;
    if (p >= value.size() || !std::isdigit(uint8_t(value[p]))) return -1;
    int n = value[p] - '0';
    if (p + 1 < value.size() && std::isdigit(uint8_t(value[p + 1]))) n = n * 10 + (value[p + 1] - '0');
    return n;
}

// Line and 8-bit channel from BLASTER. Returns an error number.
CardError configureFromEnvironment(SoundCardConfig& c) {
    c.acknowledgePort = c.readStatusPort;
    std::string value = environmentValue("BLASTER");
    if (value.empty()) return CardError::NoBlaster;
    value.resize(std::min(value.size(), kBlasterCopyLength));
    for (char& ch : value) ch = char(std::toupper(uint8_t(ch)));
    // Lines above 15 and 8-bit channels above 3 do not exist: such a value is as bad as none.
    int line = fieldNumber(value, " I");
    if (line < 0 || line > 15) return CardError::BlasterValue;
    int channel = fieldNumber(value, " D");
    if (channel < 0 || channel > 3) return CardError::BlasterValue;
    c.interruptLine = uint8_t(line);
    c.dma8 = uint8_t(channel);
    return CardError::None;
}

}  // namespace

SoundCardConfig& soundCard() { return platform::programUnit<SoundCardConfig>(); }

bool resetDsp(uint16_t base) {
    auto& bus = platform::pc().bus;
    bus.out8(uint16_t(base + 0x06), 1);
    waitMs(1);
    bus.out8(uint16_t(base + 0x06), 0);
    bool ready = false;
    for (int i = 0; i < kResetTries && !ready; ++i) {
        ready = bus.in8(uint16_t(base + 0x0E)) & kDataReady;
        if (!ready) waitMs(1);
    }
    if (!ready) return false;
    for (int i = 0; i < kResetTries; ++i) {
        if (bus.in8(uint16_t(base + 0x0A)) == kResetAnswer) return true;
        waitMs(1);
    }
    return false;
}

std::string readDspVersion() {
    writeDsp(kVersionCommand);
    unsigned major = readDsp();
    unsigned minor = readDsp();
    return std::to_string(major) + "." + (minor < 10 ? "0" : "") + std::to_string(minor);
}

CardError detectSoundCard() {
    SoundCardConfig& c = soundCard();
    c.ready = false;
    bool found = false;
    for (uint16_t base : kProbeBases) {
        setPorts(c, base);
        if (resetDsp(base)) {
            found = true;
            break;
        }
    }
    if (!found) {
        c.base = 0;
        return CardError::NoCard;
    }
    c.dspVersion = readDspVersion();
    c.dspMajor = c.dspVersion[0];
    c.dma16 = 0;
    CardError error;
    // Every DSP from version 4 on is a 16-bit card, as the output width test has it.
    if (c.dspMajor >= '4') error = configureFromMixer(c);
    else if (c.dspMajor < '2') error = CardError::DspVersion;
    else error = configureFromEnvironment(c);
    c.ready = error == CardError::None;
    return error;
}

std::string environmentValue(std::string_view name) {
    const platform::Memory& memory = platform::pc().memory;
    const uint32_t begin = uint32_t(platform::layout::kEnvironmentSegment) * 16;
    const uint32_t end = begin + kEnvironmentBytes;
    uint32_t at = begin;
    while (at < end && memory.read8(at) != 0) {
        std::string entry;
        while (at < end && memory.read8(at) != 0) entry += char(memory.read8(at++));
        ++at;
        if (entry.size() < name.size()) continue;
        bool same = true;
        for (size_t i = 0; i < name.size() && same; ++i)
            same = std::toupper(uint8_t(entry[i])) == std::toupper(uint8_t(name[i]));
        if (!same) continue;
        size_t p = name.size();
        while (p < entry.size() && p < kEntrySearchLimit && (entry[p] == ' ' || entry[p] == '=')) ++p;
        return entry.substr(p);
    }
    return {};
}

}  // namespace drivers
