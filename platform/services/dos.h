// DOS services (interrupt 0x21) and the parts of the language runtime that sit on them:
// interrupt vectors (0x25, 0x35), time of day (0x2C), files (0x3D open, 0x3E close, 0x3F
// read, 0x42 seek), device information (0x44, 0x00), program end (0x4C), the environment
// block, and the runtime's exit procedure chain and file calls with their I/O result codes.
//
// Standard input (handle 0) is the console when the host's input is the keyboard; otherwise
// it was redirected from a file, and reading it reads the host's input (a pipe or a file).
//
// Files are looked up by name, without regard to letter case: first among the files held in
// memory (a RAM disk the machine is built with, MachineConfig::memoryFiles), then in one data
// directory. A name is a plain file name: paths, drive letters and "." or ".." are refused (not
// found). A file in memory reads and seeks as one on disk does; it cannot be written either.
// Not modelled: writing, creating or deleting files, directories, devices, the PSP, reading
// the console through handle 0 (a program reads keys through the BIOS).
#pragma once

#include "platform/machine/types.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The bytes of a file held in memory, shared by the machine's configuration and the handles
// open on it.
using MemoryFile = std::shared_ptr<const std::vector<uint8_t>>;
// Files held in memory by their names.
using MemoryFiles = std::map<std::string, MemoryFile>;

class Machine;

// DOS error codes as the services return them; the runtime reports them as I/O results.
enum class DosError : uint16_t {
    None = 0,
    FileNotFound = 2,
    PathNotFound = 3,
    TooManyOpenFiles = 4,
    AccessDenied = 5,
    InvalidHandle = 6,
    InvalidAccess = 12,
};

// The runtime's I/O results: the DOS error codes and the runtime's own beyond them.
enum class IoResult : uint16_t {
    Ok = uint16_t(DosError::None),
    FileNotFound = uint16_t(DosError::FileNotFound),
    PathNotFound = uint16_t(DosError::PathNotFound),
    TooManyOpenFiles = uint16_t(DosError::TooManyOpenFiles),
    AccessDenied = uint16_t(DosError::AccessDenied),
    InvalidHandle = uint16_t(DosError::InvalidHandle),
    InvalidAccess = uint16_t(DosError::InvalidAccess),
    ReadPastEnd = 100,  // "disk read error": fewer bytes than asked for
    FileNotOpen = 103,
};

std::string_view ioResultText(IoResult result);

// The results as the file operations return them.
namespace io_result {
inline constexpr int kOk = int(IoResult::Ok);
inline constexpr int kFileNotFound = int(IoResult::FileNotFound);
inline constexpr int kInvalidHandle = int(IoResult::InvalidHandle);
inline constexpr int kReadPastEnd = int(IoResult::ReadPastEnd);
inline constexpr int kFileNotOpen = int(IoResult::FileNotOpen);
}  // namespace io_result

// The program has ended; unwinds to the program's entry, which returns the exit code.
struct ProgramEnd {
    int exitCode;
};

// A file variable of the runtime (untyped file with record size 1).
struct DosFile {
    uint16_t handle = 0;
    bool open = false;
};

class Dos {
public:
    static constexpr int kMaxHandles = 20;
    using ExitProc = void (*)();

    explicit Dos(Machine& m) : m_(m) {}
    ~Dos();
    void install();

    // Typed services.
    DosError open(std::string_view name, uint16_t& handle);
    DosError read(uint16_t handle, void* destination, uint32_t count, uint32_t& got);
    DosError seek(uint16_t handle, uint8_t origin, int64_t offset, uint32_t& position);
    // IOCTL "get device information": for standard input 0x81 (a character device, the
    // console's input) or 0 (a file on drive A, where it was redirected from); 0 for a file.
    DosError deviceInformation(uint16_t handle, uint16_t& information);
    DosError close(uint16_t handle);
    void closeAll();

    // The runtime's file calls: I/O result 0 or an error code.
    int reset(DosFile& f, std::string_view name);
    // Reads exactly count bytes (result 100 when the file ends first) or, with `got`,
    // as many as there are.
    int blockRead(DosFile& f, void* destination, uint32_t count, uint32_t* got = nullptr);
    int seekTo(DosFile& f, uint32_t position);
    int fileSize(DosFile& f, uint32_t& size);
    int closeFile(DosFile& f);

    // The environment block (NAME=VALUE strings, as the program's PSP points at).
    void setEnvironment(const std::vector<std::pair<std::string, std::string>>& vars);
    std::string getEnv(std::string_view name) const;

    // Exit procedure chain and program end (Halt): runs the chain, then ends the program by
    // throwing ProgramEnd. A second end while the chain runs ends at once.
    ExitProc exitProc = nullptr;
    [[noreturn]] void halt(int exitCode);
    bool ending() const { return ending_; }

    static constexpr uint16_t kStandardInput = 0;
    static constexpr uint16_t kCharacterDevice = 0x80, kConsoleInput = 0x01;

private:
    // An open handle: a file of the data directory, or one held in memory with its position.
    struct OpenFile {
        FILE* host = nullptr;
        MemoryFile memory;
        uint32_t position = 0;
        bool open() const { return host != nullptr || memory != nullptr; }
    };

    void services(Regs& r);
    DosError readStandardInput(void* destination, uint32_t count, uint32_t& got);
    OpenFile* file(uint16_t handle);
    MemoryFile memoryFile(const std::string& lowerCaseName) const;
    std::filesystem::path hostFile(const std::string& lowerCaseName, DosError& error) const;

    Machine& m_;
    OpenFile files_[kMaxHandles] = {};
    bool ending_ = false;
};

}  // namespace platform
