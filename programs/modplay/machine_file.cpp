#include "programs/modplay/machine_file.h"

#include "platform/machine/machine.h"

namespace modplay {

std::vector<uint8_t> readMachineFile(const std::string& name) {
    platform::Dos& dos = platform::pc().dos;
    uint16_t handle = 0;
    std::vector<uint8_t> bytes;
    if (dos.open(name, handle) != platform::DosError::None) return bytes;
    constexpr uint32_t kBlock = 64 * 1024;
    for (uint32_t got = kBlock; got == kBlock;) {
        const size_t had = bytes.size();
        bytes.resize(had + kBlock);
        if (dos.read(handle, bytes.data() + had, kBlock, got) != platform::DosError::None) got = 0;
        bytes.resize(had + got);
    }
    dos.close(handle);
    return bytes;
}

std::optional<uint64_t> machineFileSize(const std::string& name) {
    platform::Dos& dos = platform::pc().dos;
    uint16_t handle = 0;
    if (dos.open(name, handle) != platform::DosError::None) return std::nullopt;
    uint32_t end = 0;
    const bool sought = dos.seek(handle, 2, 0, end) == platform::DosError::None;
    dos.close(handle);
    if (!sought) return std::nullopt;
    return end;
}

}  // namespace modplay
