#include "display/scene_data_loader.h"

#include "platform/machine/machine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace display {

namespace {

constexpr size_t kMaxNameLength = 79;
constexpr uint8_t kRunCode = 192;
// The header, the marker and the colour table: a shorter file cannot be a scene picture.
constexpr uint32_t kSmallestFile = kPcxHeaderBytes + 1 + kPcxColourTableBytes;

constexpr int kHeapOverflow = 203;  // the runtime's error number

// Ends the program as a run-time error does, through the exit procedures.
[[noreturn]] void fatal(int code, const char* what) {
    std::fprintf(stderr, "scene data loader: %s (run-time error %d)\n", what, code);
    platform::pc().dos.halt(code);
}

struct LoaderState {
    uint16_t outputSegment = 0;
    uint16_t outputOffset = 0;
    uint8_t pendingRun = 0;
    bool loadFailed = false;
    platform::FarPtr paletteTable;  // taken by the start-up step
};

LoaderState& state() { return platform::programUnit<LoaderState>(); }

void warn(std::string_view name, const char* problem) {
    std::fprintf(stderr, "warning: scene data file \"%.*s\" %s\n", int(name.size()), name.data(), problem);
}

// A read, seek or close error on an open file ends the program, as a run-time I/O error.
void check(int ioResult) {
    if (ioResult != platform::io_result::kOk) fatal(ioResult, "the scene data file cannot be read");
}

void writeOutput(LoaderState& s, uint8_t value) {
    auto& m = platform::pc();
    if (s.outputSegment == platform::layout::kVideoSegment) m.vga.write(s.outputOffset, value);
    else m.memory.write8(platform::FarPtr{s.outputOffset, s.outputSegment}.linear(), value);
    ++s.outputOffset;  // wraps from 65535 to 0
}

// A count byte's run continues into the next chunk when its data byte is not in this one.
void decodeChunk(LoaderState& s, const uint8_t* chunk, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t b = chunk[i];
        if (s.pendingRun > 0) {
            for (uint8_t k = 0; k < s.pendingRun; ++k) writeOutput(s, b);
            s.pendingRun = 0;
        } else if (b >= kRunCode) {
            s.pendingRun = uint8_t(b - kRunCode);
        } else {
            writeOutput(s, b);
        }
    }
}

// The coded bytes from offset 128 up to the palette start, in chunks of the read buffer.
void decodePicture(LoaderState& s, platform::DosFile& file, uint8_t* buffer, uint32_t paletteStart,
                   uint32_t fileSize) {
    auto& dos = platform::pc().dos;
    check(dos.seekTo(file, kPcxHeaderBytes));
    uint32_t position = kPcxHeaderBytes;
    s.outputOffset = 0;
    s.pendingRun = 0;
    while (position < fileSize && position < paletteStart) {
        uint32_t got = 0;
        check(dos.blockRead(file, buffer, kSceneReadChunk, &got));
        if (got == 0) break;
        position += got;
        uint32_t count = got;
        if (position > paletteStart) count -= position - paletteStart;
        decodeChunk(s, buffer, count);
    }
}

void loadColourTable(LoaderState& s, platform::DosFile& file) {
    auto& m = platform::pc();
    uint8_t* table = m.heap.host(s.paletteTable);
    check(m.dos.blockRead(file, table, kPcxColourTableBytes));
    for (uint32_t i = 0; i < kPcxColourTableBytes; ++i) table[i] >>= 2;
}

// Reads the file once it is open; returns the problem, or null when the load succeeded.
const char* readOpenFile(LoaderState& s, platform::DosFile& file, uint8_t* buffer) {
    auto& dos = platform::pc().dos;
    uint32_t size = 0;
    check(dos.fileSize(file, size));
    if (size < kSmallestFile) return "is too short to hold a picture and its colour table";
    uint8_t head[2] = {};
    check(dos.blockRead(file, head, 2));
    if (head[1] < kPcxMinimumVersion) return "is older than PCX version 5";
    uint32_t paletteStart = size - kPcxColourTableBytes - 1;
    decodePicture(s, file, buffer, paletteStart, size);
    check(dos.seekTo(file, paletteStart));
    uint8_t marker = 0;
    check(dos.blockRead(file, &marker, 1));
    if (marker != kPcxColourTableMarker) return "has no colour table marker";
    loadColourTable(s, file);
    return nullptr;
}

}  // namespace

void setSceneDataOutputSegment() {
    LoaderState& s = state();
    auto& m = platform::pc();
    s.outputSegment = platform::layout::kVideoSegment;
    if (!s.paletteTable.isNull()) return;
    s.paletteTable = m.heap.allocate(kPcxColourTableBytes);
    if (s.paletteTable.isNull()) fatal(kHeapOverflow, "no heap left for the palette table");
    std::memset(m.heap.host(s.paletteTable), 0, kPcxColourTableBytes);
}

void loadScenePicture(std::string_view fileName) {
    LoaderState& s = state();
    auto& m = platform::pc();
    std::string name(fileName.substr(0, kMaxNameLength));
    platform::DosFile file;
    if (m.dos.reset(file, name) != platform::io_result::kOk) {
        s.loadFailed = true;
        warn(name, "is missing; the textured cube runs with a black palette");
        return;
    }
    platform::FarPtr block = m.heap.allocate(kSceneReadChunk);
    if (block.isNull()) fatal(kHeapOverflow, "no heap left for the read buffer");
    const char* problem = readOpenFile(s, file, m.heap.host(block));
    check(m.dos.closeFile(file));
    m.heap.free(block, kSceneReadChunk);
    s.loadFailed = problem != nullptr;
    if (problem) warn(name, problem);
}

void setDacBlock(platform::FarPtr table) {
    platform::Regs r;
    r.setAx(0x1012);
    r.setBx(0);
    r.setCx(256);
    r.es = table.segment;
    r.setDx(table.offset);
    platform::pc().cpu.interrupt(0x10, r);
}

bool sceneLoadFailed() { return state().loadFailed; }
platform::FarPtr scenePaletteTable() { return state().paletteTable; }
uint16_t sceneOutputOffset() { return state().outputOffset; }

}  // namespace display
