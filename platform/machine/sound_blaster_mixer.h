// The mixer chip of the Sound Blaster Pro (CT1345) and Sound Blaster 16 (CT1745), reached
// through an address port (base + 4) and a data port (base + 5).
//
// Modelled: register storage with the reset register 0x00, the output control register 0x0E
// (bit 1 stereo, bit 5 output filter off) of the Pro, and on the 16 the read-only
// configuration registers 0x80 (interrupt select: bit 0 line 2, bit 1 line 5, bit 2 line 7,
// bit 3 line 10), 0x81 (DMA select: bits 0, 1, 3 for 8-bit channels 0, 1, 3; bits 5-7 for
// 16-bit channels 5-7) and the interrupt status register 0x82 (bit 0 8-bit, bit 1 16-bit).
// Not modelled: volumes and input selection act on nothing (they are only stored), the
// 16's stereo volume pairs and tone controls, writes to the configuration registers.
#pragma once

#include <array>
#include <cstdint>

namespace platform {

class SoundBlasterMixer {
public:
    static constexpr uint8_t kRegReset = 0x00;
    static constexpr uint8_t kRegOutputControl = 0x0E;
    static constexpr uint8_t kOutputStereo = 0x02;
    static constexpr uint8_t kOutputFilterOff = 0x20;
    static constexpr uint8_t kRegInterruptSelect = 0x80;
    static constexpr uint8_t kRegDmaSelect = 0x81;
    static constexpr uint8_t kRegInterruptStatus = 0x82;

    // `sixteen`: the 16's configuration registers are present, with these values.
    SoundBlasterMixer(bool sixteen, uint8_t interruptSelect, uint8_t dmaSelect);

    void selectRegister(uint8_t index) { index_ = index; }
    uint8_t readData() const;
    void writeData(uint8_t value);
    void reset();

    bool stereo() const { return registers_[kRegOutputControl] & kOutputStereo; }
    // The card's pending interrupts, shown in register 0x82.
    void setInterruptStatus(uint8_t bits) { interruptStatus_ = bits; }

private:
    bool sixteen_;
    uint8_t interruptSelect_, dmaSelect_;
    uint8_t interruptStatus_ = 0;
    uint8_t index_ = 0;
    std::array<uint8_t, 256> registers_{};
};

}  // namespace platform
