#include "drivers/sound_card_errors.h"

namespace drivers {

std::string_view cardErrorText(CardError error) {
    switch (error) {
    case CardError::None: return "no error";
    case CardError::BlasterValue: return "the BLASTER variable names no interrupt line or DMA channel";
    case CardError::NoCard: return "no sound card answers";
    case CardError::InterruptSelect: return "the sound card reports no usable interrupt line";
    case CardError::DspVersion: return "the sound card's DSP is too old";
    case CardError::NoBlaster: return "no BLASTER variable for this sound card";
    }
    return "sound card error";
}

}  // namespace drivers
