#include "display/shared_palette.h"

#include "platform/machine.h"

namespace display {

Palette& sharedPalette() {
    static Palette palette{};
    static uint64_t machine = 0;
    if (platform::hasMachine() && platform::pc().serial != machine) {
        machine = platform::pc().serial;
        palette.fill(0);
    }
    return palette;
}

}  // namespace display
