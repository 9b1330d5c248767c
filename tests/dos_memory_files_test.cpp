// Files the machine holds in memory (MachineConfig::memoryFiles), served by DOS's interrupt
// 0x21 calls as files on disk are: opened by name in any letter case and before a file of the
// data directory with the same name, read and sought each through its own handle, closed.
#include "test_machine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using testing_support::TestMachine;

namespace {

// Where the calls' names and buffers are in conventional memory.
constexpr uint16_t kSegment = 0x3000;
constexpr uint16_t kNameOffset = 0x0000, kBufferOffset = 0x0100;

struct DosCalls {
    platform::Machine& m;

    platform::Regs call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
        platform::Regs r;
        r.setAx(ax);
        r.setBx(bx);
        r.setCx(cx);
        r.setDx(dx);
        r.ds = kSegment;
        m.cpu.interrupt(0x21, r);
        return r;
    }
    // A handle, or -1 with the DOS error in `error`.
    int open(const std::string& name, uint16_t* error = nullptr) {
        const uint32_t at = platform::FarPtr{kNameOffset, kSegment}.linear();
        for (size_t i = 0; i <= name.size(); ++i) m.memory.write8(at + uint32_t(i), i < name.size() ? uint8_t(name[i]) : 0);
        const platform::Regs r = call(0x3D00, 0, 0, kNameOffset);
        if (error) *error = r.carry ? r.ax() : 0;
        return r.carry ? -1 : r.ax();
    }
    std::string read(int handle, uint16_t count) {
        const platform::Regs r = call(0x3F00, uint16_t(handle), count, kBufferOffset);
        if (r.carry) return "error " + std::to_string(r.ax());
        const uint8_t* bytes = m.memory.at(platform::FarPtr{kBufferOffset, kSegment});
        return std::string(reinterpret_cast<const char*>(bytes), r.ax());
    }
    // The new position, or -1 when the call failed.
    int64_t seek(int handle, uint8_t origin, int32_t offset) {
        const uint32_t o = uint32_t(offset);
        const platform::Regs r = call(uint16_t(0x4200 | origin), uint16_t(handle), uint16_t(o >> 16), uint16_t(o));
        return r.carry ? -1 : int64_t(uint32_t(r.dx()) << 16 | r.ax());
    }
    bool close(int handle) { return !call(0x3E00, uint16_t(handle)).carry; }
};

platform::MemoryFile bytesOf(const std::string& text) {
    return std::make_shared<const std::vector<uint8_t>>(text.begin(), text.end());
}

struct MemoryFilesMachine {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("skv_dos_memory_" + std::to_string(getpid()));
    std::unique_ptr<TestMachine> t;
    MemoryFilesMachine() {
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "song.xm") << "on disk";
        std::ofstream(folder / "other.mod") << "the folder's";
        auto config = TestMachine::defaults();
        config.dataDirectory = folder;
        config.memoryFiles["Song.XM"] = bytesOf("0123456789");
        config.memoryFiles["empty.s3m"] = bytesOf("");
        t = std::make_unique<TestMachine>(TestMachine::quiet(), config);
    }
    ~MemoryFilesMachine() {
        t.reset();
        std::filesystem::remove_all(folder);
    }
    DosCalls dos() { return DosCalls{t->machine}; }
};

}  // namespace

TEST(DosMemoryFiles, ServedByNameBeforeTheFoldersFiles) {
    MemoryFilesMachine m;
    DosCalls dos = m.dos();
    const struct {
        const char* name;
        const char* content;  // nullptr: not found
    } cases[] = {
        {"SONG.XM", "0123456789"},  // in memory, in another case, before the folder's song.xm
        {"song.xm", "0123456789"},
        {"other.mod", "the folder's"},
        {"EMPTY.S3M", ""},
        {"missing.xm", nullptr},
        {"sub/song.xm", nullptr},  // a plain name only
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint16_t error = 0;
        const int handle = dos.open(c.name, &error);
        if (!c.content) {
            EXPECT_EQ(handle, -1);
            EXPECT_EQ(error, uint16_t(platform::DosError::FileNotFound));
            continue;
        }
        ASSERT_GE(handle, 0);
        EXPECT_EQ(dos.read(handle, 100), c.content);
        EXPECT_EQ(dos.read(handle, 100), "");  // at the end
        EXPECT_TRUE(dos.close(handle));
    }
}

TEST(DosMemoryFiles, ReadAndSoughtAsOnDisk) {
    MemoryFilesMachine m;
    DosCalls dos = m.dos();
    const int a = dos.open("song.xm"), b = dos.open("song.xm");
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    ASSERT_NE(a, b);
    EXPECT_EQ(dos.read(a, 4), "0123");
    EXPECT_EQ(dos.read(b, 2), "01");  // each handle has its own place
    EXPECT_EQ(dos.read(a, 3), "456");
    EXPECT_EQ(dos.seek(a, 1, -2), 5);  // from the current place
    EXPECT_EQ(dos.read(a, 2), "56");
    EXPECT_EQ(dos.seek(a, 2, -3), 7);  // from the end
    EXPECT_EQ(dos.read(a, 100), "789");
    EXPECT_EQ(dos.seek(a, 2, 0), 10);  // the size, as fileSize asks for it
    EXPECT_EQ(dos.seek(a, 0, 25), 25);  // past the end: allowed, and nothing to read there
    EXPECT_EQ(dos.read(a, 4), "");
    EXPECT_EQ(dos.seek(a, 0, -1), -1);  // before the start: refused, the place kept
    EXPECT_EQ(dos.seek(a, 1, 0), 25);
    EXPECT_EQ(dos.seek(a, 0, 8), 8);
    EXPECT_EQ(dos.read(a, 100), "89");
    EXPECT_TRUE(dos.close(a));
    EXPECT_FALSE(dos.close(a));  // closed: an invalid handle
    EXPECT_EQ(dos.read(a, 1), "error " + std::to_string(int(platform::DosError::InvalidHandle)));
    EXPECT_EQ(dos.read(b, 100), "23456789");
    EXPECT_TRUE(dos.close(b));
}

// The runtime's calls on top (reset, blockRead, fileSize) see the same file.
TEST(DosMemoryFiles, TheRuntimesFileCallsReadThem) {
    MemoryFilesMachine m;
    platform::Dos& dos = m.t->machine.dos;
    platform::DosFile f;
    ASSERT_EQ(dos.reset(f, "song.xm"), 0);
    uint32_t size = 0;
    EXPECT_EQ(dos.fileSize(f, size), 0);
    EXPECT_EQ(size, 10u);
    char buffer[12] = {};
    EXPECT_EQ(dos.blockRead(f, buffer, 10), 0);
    EXPECT_EQ(std::string(buffer, 10), "0123456789");
    EXPECT_EQ(dos.blockRead(f, buffer, 1), platform::io_result::kReadPastEnd);
    EXPECT_EQ(dos.closeFile(f), 0);
}
