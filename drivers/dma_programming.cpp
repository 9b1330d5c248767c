#include "drivers/dma_programming.h"

#include "drivers/sound_blaster_detection.h"
#include "platform/machine/machine.h"

namespace drivers {

namespace {

// First controller (channels 0-3) and second controller (4-7) registers.
constexpr uint16_t kCommand8 = 0x08, kSingleMask8 = 0x0A, kMode8 = 0x0B, kFlipFlop8 = 0x0C;
constexpr uint16_t kCommand16 = 0xD0, kSingleMask16 = 0xD4, kMode16 = 0xD6, kFlipFlop16 = 0xD8;
constexpr uint8_t kMaskOn = 0x04;
constexpr uint8_t kSingleAutoInitialiseRead = 0x58;  // single transfer, auto-initialise, read memory

// Page registers. Channel 0's (0x87) serves a card configured to it, as the mixer of a
// 16-bit card may report; channel 4 is the cascade and has none.
constexpr uint16_t kPage8[4] = {0x87, 0x83, 0x81, 0x82};
constexpr uint16_t kPage16[4] = {0, 0x8B, 0x89, 0x8A};

void setMode(uint16_t maskPort, uint16_t modePort, uint16_t commandPort, uint8_t c) {
    auto& bus = platform::pc().bus;
    bus.out8(maskPort, uint8_t(c | kMaskOn));
    bus.out8(modePort, uint8_t(c | kSingleAutoInitialiseRead));
    bus.out8(commandPort, 0);
    bus.out8(maskPort, c);
}

}  // namespace

void setDmaMode8(uint8_t channel) {
    if (!soundCard().ready) return;
    setMode(kSingleMask8, kMode8, kCommand8, uint8_t(channel & 3));
}

void setDmaMode16(uint8_t channel) {
    if (!soundCard().ready) return;
    setMode(kSingleMask16, kMode16, kCommand16, uint8_t((channel - 4) & 3));
}

bool programDma8(uint8_t channel, platform::FarPtr buffer, uint16_t length) {
    if (!soundCard().ready) return false;
    auto& bus = platform::pc().bus;
    const uint8_t c = channel & 3;
    bus.out8(kSingleMask8, uint8_t(c | kMaskOn));
    const uint32_t a = buffer.linear() & 0xFFFFF;
    const uint16_t left = uint16_t(0u - (a & 0xFFFF));
    const bool crossing = left <= length;
    if (!crossing) {
        const uint16_t count = uint16_t(length - 1);
        bus.out8(kFlipFlop8, 0);
        bus.out8(uint16_t(c * 2), uint8_t(a));
        bus.out8(uint16_t(c * 2), uint8_t(a >> 8));
        bus.out8(kFlipFlop8, 0);
        bus.out8(uint16_t(c * 2 + 1), uint8_t(count));
        bus.out8(uint16_t(c * 2 + 1), uint8_t(count >> 8));
        bus.out8(kPage8[c], uint8_t(a >> 16));
    }
    bus.out8(kSingleMask8, c);
    return crossing;
}

bool programDma16(uint8_t channel, platform::FarPtr buffer, uint16_t length) {
    if (!soundCard().ready) return false;
    auto& bus = platform::pc().bus;
    const uint8_t c = (channel - 4) & 3;
    bus.out8(kSingleMask16, uint8_t(c | kMaskOn));
    const uint32_t a = buffer.linear() & 0xFFFFF;
    const uint16_t w = uint16_t(a >> 1);
    const uint8_t page = uint8_t((a >> 16) & 0xFE);
    const uint16_t left = uint16_t(0u - w);
    const bool crossing = left <= length;
    if (!crossing) {
        const uint16_t count = uint16_t(length - 1);
        bus.out8(kFlipFlop16, 0);
        bus.out8(uint16_t(0xC0 + 4 * c), uint8_t(w));
        bus.out8(uint16_t(0xC0 + 4 * c), uint8_t(w >> 8));
        bus.out8(kFlipFlop16, 0);
        bus.out8(uint16_t(0xC2 + 4 * c), uint8_t(count));
        bus.out8(uint16_t(0xC2 + 4 * c), uint8_t(count >> 8));
        if (kPage16[c] != 0) bus.out8(kPage16[c], page);
    }
    bus.out8(kSingleMask16, c);
    return crossing;
}

}  // namespace drivers
