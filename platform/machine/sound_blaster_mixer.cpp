#include "platform/machine/sound_blaster_mixer.h"

namespace platform {

SoundBlasterMixer::SoundBlasterMixer(bool sixteen, uint8_t interruptSelect, uint8_t dmaSelect)
    : sixteen_(sixteen), interruptSelect_(interruptSelect), dmaSelect_(dmaSelect) {
    reset();
}

void SoundBlasterMixer::reset() {
    registers_.fill(0);
    // Power-on levels of the Pro's volume registers (each nibble a side), as its
    // documentation gives them.
    for (uint8_t r : {0x04, 0x22, 0x26}) registers_[r] = 0x99;
}

uint8_t SoundBlasterMixer::readData() const {
    if (sixteen_) {
        switch (index_) {
        case kRegInterruptSelect: return interruptSelect_;
        case kRegDmaSelect: return dmaSelect_;
        case kRegInterruptStatus: return interruptStatus_;
        default: break;
        }
    }
    return registers_[index_];
}

void SoundBlasterMixer::writeData(uint8_t value) {
    if (index_ == kRegReset) {
        reset();
        return;
    }
    if (sixteen_ && index_ >= kRegInterruptSelect && index_ <= kRegInterruptStatus) return;
    registers_[index_] = value;
}

}  // namespace platform
