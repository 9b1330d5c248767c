#include "display/random_generator.h"

#include "platform/machine.h"

namespace display {

RandomGenerator& randomGenerator() {
    static RandomGenerator generator;
    static uint64_t machine = 0;
    // Each program run starts the stream at seed 0.
    if (platform::hasMachine() && platform::pc().serial != machine) {
        machine = platform::pc().serial;
        generator.seed = 0;
    }
    return generator;
}

void RandomGenerator::seedFromClock() {
    platform::Regs r;
    r.setAh(0x2C);
    platform::pc().cpu.interrupt(0x21, r);
    seed = (uint32_t(r.dx()) << 16) | r.cx();
}

}  // namespace display
