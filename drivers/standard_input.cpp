#include "drivers/standard_input.h"

#include "platform/machine/machine.h"

#include <cstdint>

namespace drivers {

bool inputIsKeyboard() {
    uint16_t information = 0;
    platform::Dos& dos = platform::pc().dos;
    if (dos.deviceInformation(platform::Dos::kStandardInput, information) != platform::DosError::None) return true;
    return (information & platform::Dos::kCharacterDevice) && (information & platform::Dos::kConsoleInput);
}

int readInputByte() {
    uint8_t byte = 0;
    uint32_t got = 0;
    platform::Dos& dos = platform::pc().dos;
    if (dos.read(platform::Dos::kStandardInput, &byte, 1, got) != platform::DosError::None || got == 0) return -1;
    return byte;
}

}  // namespace drivers
