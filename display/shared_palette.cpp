#include "display/shared_palette.h"

#include "platform/machine/machine.h"

namespace display {

Palette& sharedPalette() { return platform::programUnit<Palette>(); }

}  // namespace display
