// Files inside archives (zip, tar, 7z, ...) and compressed files (gzip, xz, bzip2, ...), read
// through libarchive into memory, never unpacked to disk. Whatever the archive says of itself,
// one member is read to at most a given size (a zip bomb, or a damaged size field, is refused
// at that size) and an archive lists at most kMostMembers files, so a hostile archive takes a
// bounded amount of memory.
//
// Not handled: encrypted members (refused with libarchive's reason), archives inside archives
// (listed as files like any other), links and folders (left out).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// What one member may unpack to unless the caller says otherwise: far more than any module.
inline constexpr uint64_t kMemberLimitBytes = uint64_t(64) << 20;
inline constexpr size_t kMostMembers = 10000;

struct ArchiveMember {
    size_t entry = 0;  // its number among the archive's entries (folders and links counted)
    std::string path;  // its path in the archive; empty for a compressed file's one member
    // A single compressed file rather than an archive: the member is the whole of what it
    // unpacks to, whose name the file does not hold.
    bool compressedFile = false;
};

struct ArchiveListing {
    bool compressedFile = false;  // see ArchiveMember
    std::vector<ArchiveMember> members;  // the regular files, in the archive's order
    std::string error;                   // why it cannot be read; empty when it can
};

// The files in `archive`.
ArchiveListing listArchive(const std::filesystem::path& archive);

struct MemberBytes {
    std::vector<uint8_t> bytes;
    std::string error;  // why the member cannot be read; empty when it was
};

// The bytes of `member` (one of listArchive's), refused when they come to more than `limit`.
MemberBytes readArchiveMember(const std::filesystem::path& archive, const ArchiveMember& member,
                              uint64_t limit = kMemberLimitBytes);

}  // namespace platform
