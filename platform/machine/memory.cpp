#include "platform/machine/memory.h"

namespace platform {

Memory::Memory() { bytes_.assign(kFirstMegabyte + 0x10000); }

}  // namespace platform
