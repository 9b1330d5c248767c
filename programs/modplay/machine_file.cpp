#include "programs/modplay/machine_file.h"

#include "platform/machine/machine.h"

namespace modplay {

std::vector<uint8_t> readMachineFile(const std::string& name) {
    platform::Dos& dos = platform::pc().dos;
    uint16_t handle = 0;
    std::vector<uint8_t> bytes;
    if (dos.open(name, handle) != platform::DosError::None) return bytes;
    // In one piece, at the size the file has: --info reads every file it describes.
    uint32_t size = 0, start = 0, got = 0;
    if (dos.seek(handle, 2, 0, size) == platform::DosError::None && dos.seek(handle, 0, 0, start) == platform::DosError::None) {
        bytes.resize(size);
        if (dos.read(handle, bytes.data(), size, got) != platform::DosError::None) got = 0;
        bytes.resize(got);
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
