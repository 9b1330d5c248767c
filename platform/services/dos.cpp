#include "platform/services/dos.h"

#include "platform/machine/machine.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>

namespace platform {

std::string_view ioResultText(IoResult result) {
    switch (result) {
    case IoResult::Ok: return "no error";
    case IoResult::FileNotFound: return "file not found";
    case IoResult::PathNotFound: return "path not found";
    case IoResult::TooManyOpenFiles: return "too many open files";
    case IoResult::AccessDenied: return "file access denied";
    case IoResult::InvalidHandle: return "invalid file handle";
    case IoResult::InvalidAccess: return "invalid file access";
    case IoResult::ReadPastEnd: return "disk read error";
    case IoResult::FileNotOpen: return "file not open";
    }
    return "file I/O error";
}


namespace {

constexpr uint16_t kFirstHandle = 5;  // 0..4 are the standard devices

bool plainName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of("/\\:") == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = char(std::tolower(uint8_t(c)));
    return out;
}

}  // namespace

Dos::~Dos() { closeAll(); }

void Dos::install() {
    m_.cpu.setVector(0x21, m_.cpu.defineEntry(layout::kDosCodeSegment, [this](Regs& r) { services(r); }));
}

Dos::OpenFile* Dos::file(uint16_t handle) {
    if (handle < kFirstHandle || handle >= kMaxHandles || !files_[handle].open()) return nullptr;
    return &files_[handle];
}

MemoryFile Dos::memoryFile(const std::string& lowerCaseName) const {
    for (const auto& [name, bytes] : m_.config.memoryFiles)
        if (bytes && lower(name) == lowerCaseName) return bytes;
    return nullptr;
}

std::filesystem::path Dos::hostFile(const std::string& lowerCaseName, DosError& error) const {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(m_.config.dataDirectory, ec)) {
        if (lower(entry.path().filename().string()) == lowerCaseName && entry.is_regular_file(ec)) return entry.path();
    }
    error = ec ? DosError::PathNotFound : DosError::FileNotFound;
    return {};
}

DosError Dos::open(std::string_view name, uint16_t& handle) {
    if (!plainName(name)) return DosError::FileNotFound;
    const std::string wanted = lower(name);
    OpenFile opened;
    opened.memory = memoryFile(wanted);
    std::filesystem::path found;
    if (!opened.memory) {
        DosError error = DosError::None;
        found = hostFile(wanted, error);
        if (found.empty()) return error;
    }
    uint16_t h = kFirstHandle;
    while (h < kMaxHandles && files_[h].open()) ++h;
    if (h == kMaxHandles) return DosError::TooManyOpenFiles;
    if (!opened.memory) {
        opened.host = std::fopen(found.c_str(), "rb");
        if (!opened.host) return DosError::AccessDenied;
    }
    files_[h] = std::move(opened);
    handle = h;
    return DosError::None;
}

DosError Dos::read(uint16_t handle, void* destination, uint32_t count, uint32_t& got) {
    got = 0;
    if (handle == kStandardInput) return readStandardInput(destination, count, got);
    OpenFile* f = file(handle);
    if (!f) return DosError::InvalidHandle;
    if (f->host) {
        got = uint32_t(std::fread(destination, 1, count, f->host));
        return DosError::None;
    }
    // At or past the end a read gets nothing, as on disk.
    const std::vector<uint8_t>& bytes = *f->memory;
    if (f->position < bytes.size()) {
        got = uint32_t(std::min<size_t>(count, bytes.size() - f->position));
        std::memcpy(destination, bytes.data() + f->position, got);
        f->position += got;
    }
    return DosError::None;
}

// Waits for the host's input as a read of a slow file does, the machine's time going on: its
// interrupts served and a quit request (a signal, say) taken between waits.
DosError Dos::readStandardInput(void* destination, uint32_t count, uint32_t& got) {
    if (m_.host.inputIsKeyboard()) return DosError::AccessDenied;
    constexpr int64_t kWaitNanos = 10'000'000;
    for (;;) {
        const long n = m_.host.readInput(destination, count, kWaitNanos);
        if (n >= 0) {
            got = uint32_t(n);
            return DosError::None;
        }
        m_.sync();
    }
}

DosError Dos::deviceInformation(uint16_t handle, uint16_t& information) {
    if (handle == kStandardInput) {
        information = m_.host.inputIsKeyboard() ? kCharacterDevice | kConsoleInput : 0;
        return DosError::None;
    }
    if (!file(handle)) return DosError::InvalidHandle;
    information = 0;
    return DosError::None;
}

DosError Dos::seek(uint16_t handle, uint8_t origin, int64_t offset, uint32_t& position) {
    OpenFile* f = file(handle);
    if (!f) return DosError::InvalidHandle;
    if (f->host) {
        int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
        if (std::fseek(f->host, long(offset), whence) != 0) return DosError::AccessDenied;
        position = uint32_t(std::ftell(f->host));
        return DosError::None;
    }
    // As on disk: a place past the end may be sought, one before the start may not.
    const int64_t from = origin == 0 ? 0 : origin == 1 ? int64_t(f->position) : int64_t(f->memory->size());
    const int64_t target = from + offset;
    if (target < 0 || target > int64_t(UINT32_MAX)) return DosError::AccessDenied;
    f->position = uint32_t(target);
    position = f->position;
    return DosError::None;
}

DosError Dos::close(uint16_t handle) {
    OpenFile* f = file(handle);
    if (!f) return DosError::InvalidHandle;
    if (f->host) std::fclose(f->host);
    *f = OpenFile{};
    return DosError::None;
}

void Dos::closeAll() {
    for (OpenFile& f : files_) {
        if (f.host) std::fclose(f.host);
        f = OpenFile{};
    }
}

int Dos::reset(DosFile& f, std::string_view name) {
    if (f.open) closeFile(f);
    uint16_t h = 0;
    DosError e = open(name, h);
    if (e != DosError::None) return int(e);
    f.handle = h;
    f.open = true;
    return io_result::kOk;
}

int Dos::blockRead(DosFile& f, void* destination, uint32_t count, uint32_t* got) {
    if (!f.open) return io_result::kFileNotOpen;
    uint32_t n = 0;
    DosError e = read(f.handle, destination, count, n);
    if (got) *got = n;
    if (e != DosError::None) return int(e);
    if (!got && n < count) return io_result::kReadPastEnd;
    return io_result::kOk;
}

int Dos::seekTo(DosFile& f, uint32_t position) {
    if (!f.open) return io_result::kFileNotOpen;
    uint32_t p = 0;
    return int(seek(f.handle, 0, position, p));
}

int Dos::fileSize(DosFile& f, uint32_t& size) {
    if (!f.open) return io_result::kFileNotOpen;
    uint32_t here = 0, end = 0;
    seek(f.handle, 1, 0, here);
    DosError e = seek(f.handle, 2, 0, end);
    seek(f.handle, 0, here, here);
    size = end;
    return int(e);
}

int Dos::closeFile(DosFile& f) {
    if (!f.open) return io_result::kFileNotOpen;
    f.open = false;
    return int(close(f.handle));
}

void Dos::setEnvironment(const std::vector<std::pair<std::string, std::string>>& vars) {
    uint32_t base = uint32_t(layout::kEnvironmentSegment) * 16, at = base;
    constexpr uint32_t kSize = 2048;
    for (const auto& [name, value] : vars) {
        std::string s = name + "=" + value;
        if (at + s.size() + 2 > base + kSize) break;
        for (char c : s) m_.memory.write8(at++, uint8_t(c));
        m_.memory.write8(at++, 0);
    }
    m_.memory.write8(at, 0);
}

std::string Dos::getEnv(std::string_view name) const {
    uint32_t at = uint32_t(layout::kEnvironmentSegment) * 16;
    std::string wanted = lower(name);
    while (m_.memory.read8(at) != 0) {
        std::string entry;
        while (m_.memory.read8(at) != 0) entry += char(m_.memory.read8(at++));
        ++at;
        auto eq = entry.find('=');
        if (eq != std::string::npos && lower(entry.substr(0, eq)) == wanted) return entry.substr(eq + 1);
    }
    return {};
}

void Dos::halt(int exitCode) {
    if (!ending_) {
        ending_ = true;
        while (exitProc) {
            ExitProc p = exitProc;
            exitProc = nullptr;
            p();
        }
    }
    throw ProgramEnd{exitCode};
}

void Dos::services(Regs& r) {
    auto fail = [&](DosError e) {
        r.carry = true;
        r.setAx(uint16_t(e));
    };
    r.carry = false;
    switch (r.ah()) {
    case 0x25: m_.cpu.setVector(r.al(), {r.dx(), r.ds}); break;
    case 0x35: {
        FarPtr v = m_.cpu.vector(r.al());
        r.es = v.segment;
        r.setBx(v.offset);
        break;
    }
    case 0x2C: {
        // The BIOS tick count as hours, minutes, seconds and hundredths.
        uint64_t centis = uint64_t(m_.bios.timeOfDay()) * 65536 * 100 / Pit8253::kInputHz;
        r.setCh(uint8_t(centis / 360000));
        r.setCl(uint8_t(centis / 6000 % 60));
        r.setDh(uint8_t(centis / 100 % 60));
        r.setDl(uint8_t(centis % 100));
        break;
    }
    case 0x3D: {
        std::string name;
        for (uint32_t a = FarPtr{r.dx(), r.ds}.linear(); m_.memory.read8(a) != 0 && name.size() < 128; ++a)
            name += char(m_.memory.read8(a));
        uint16_t h = 0;
        DosError e = open(name, h);
        if (e != DosError::None) return fail(e);
        r.setAx(h);
        break;
    }
    case 0x3E:
        if (DosError e = close(r.bx()); e != DosError::None) fail(e);
        break;
    case 0x3F: {
        FarPtr dst{r.dx(), r.ds};
        uint32_t count = std::min<uint32_t>(r.cx(), 0x10000 - dst.offset);
        uint32_t got = 0;
        if (DosError e = read(r.bx(), m_.memory.at(dst), count, got); e != DosError::None) return fail(e);
        r.setAx(uint16_t(got));
        break;
    }
    case 0x42: {
        int32_t offset = int32_t((uint32_t(r.cx()) << 16) | r.dx());
        uint32_t pos = 0;
        if (DosError e = seek(r.bx(), r.al(), offset, pos); e != DosError::None) return fail(e);
        r.setAx(uint16_t(pos));
        r.setDx(uint16_t(pos >> 16));
        break;
    }
    case 0x44: {
        if (r.al() != 0x00) return fail(DosError::InvalidAccess);  // only "get device information"
        uint16_t information = 0;
        if (DosError e = deviceInformation(r.bx(), information); e != DosError::None) return fail(e);
        r.setDx(information);
        break;
    }
    case 0x4C: halt(r.al());
    default: break;
    }
}

}  // namespace platform
