#include "platform/machine/memory.h"

namespace platform {

Memory::Memory() : bytes_(kFirstMegabyte + 0x10000, 0) {}

}  // namespace platform
