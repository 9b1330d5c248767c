#include "display/random_generator.h"

#include "platform/machine/machine.h"

namespace display {

// Each program run starts the stream at seed 0.
RandomGenerator& randomGenerator() { return platform::programUnit<RandomGenerator>(); }

void RandomGenerator::seedFromClock() {
    platform::Regs r;
    r.setAh(0x2C);
    platform::pc().cpu.interrupt(0x21, r);
    seed = (uint32_t(r.dx()) << 16) | r.cx();
}

}  // namespace display
