#include "player/loading/module_file.h"

#include "platform/machine/machine.h"
#include "player/loading/load_context.h"
#include "player/loading/module.h"

#include <cstring>

namespace player {

ModuleFile::~ModuleFile() {
    if (file.open && platform::hasMachine()) platform::pc().dos.closeFile(file);
}

void keepFirstError(LoadError error) {
    if (playerError().ok()) playerError() = error;
}

void keepFirstIoResult(int result) {
    if (playerError().ok()) playerError() = platform::IoResult(result);
}

bool openModuleFile(ModuleFile& f, uint32_t recordSize) {
    f.recordSize = recordSize == 0 ? 1 : recordSize;
    int result = platform::pc().dos.reset(f.file, loadContext().fileName);
    keepFirstIoResult(result);
    return result == 0;
}

void closeModuleFile(ModuleFile& f) {
    if (!f.file.open) return;
    keepFirstIoResult(platform::pc().dos.closeFile(f.file));
}

uint32_t readRecords(ModuleFile& f, void* destination, uint32_t count, uint32_t* bytesRead) {
    uint32_t want = count * f.recordSize, got = 0;
    int result = platform::pc().dos.blockRead(f.file, destination, want, &got);
    keepFirstIoResult(result);
    if (got < want) std::memset(static_cast<uint8_t*>(destination) + got, 0, want - got);
    if (bytesRead) *bytesRead = got;
    return got / f.recordSize;
}

uint32_t readRecords(ModuleFile& f, platform::FarPtr destination, uint32_t count, uint32_t* bytesRead) {
    return readRecords(f, platform::pc().memory.at(destination), count, bytesRead);
}

bool seekModuleFile(ModuleFile& f, uint32_t bytePosition) {
    int result = platform::pc().dos.seekTo(f.file, bytePosition);
    keepFirstIoResult(result);
    return result == 0;
}

uint32_t moduleFileSize(ModuleFile& f) {
    uint32_t size = 0;
    keepFirstIoResult(platform::pc().dos.fileSize(f.file, size));
    return size;
}

std::string upperCaseCopy(std::string_view text) {
    std::string s(text);
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    }
    return s;
}

}  // namespace player
