// The load's file calls: each performs one runtime file operation on the module file and
// keeps its I/O result as the player's error number while that is still 0, so the first
// file error wins. None of them ends the program.
#pragma once

#include "platform/machine/types.h"
#include "platform/services/dos.h"
#include "player/loading/load_errors.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace player {

// Closed when it goes out of scope, so that no path of a load leaves the file open.
struct ModuleFile {
    platform::DosFile file;
    uint32_t recordSize = 1;

    ModuleFile() = default;
    ModuleFile(const ModuleFile&) = delete;
    ModuleFile& operator=(const ModuleFile&) = delete;
    ~ModuleFile();
};

// Sets the error number unless an earlier error is kept.
void keepFirstError(LoadError error);
// The same for a file operation's result (0: success, nothing to keep).
void keepFirstIoResult(int result);

// Opens the load's module file (read only). False on error.
bool openModuleFile(ModuleFile& f, uint32_t recordSize);
void closeModuleFile(ModuleFile& f);
// Reads up to count records into destination and returns the records read. Bytes the file
// did not deliver read as 0 (a record cut by the end of the file is read as far as it goes).
// `bytesRead`, when given, receives the byte count.
uint32_t readRecords(ModuleFile& f, void* destination, uint32_t count, uint32_t* bytesRead = nullptr);
// Into a heap block.
uint32_t readRecords(ModuleFile& f, platform::FarPtr destination, uint32_t count, uint32_t* bytesRead = nullptr);
bool seekModuleFile(ModuleFile& f, uint32_t bytePosition);
uint32_t moduleFileSize(ModuleFile& f);

// Copy of a text with the letters a to z turned into A to Z.
std::string upperCaseCopy(std::string_view text);

}  // namespace player
