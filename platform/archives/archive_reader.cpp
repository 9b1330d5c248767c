#include "platform/archives/archive_reader.h"

#include "platform/archives/archive_library.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace platform {

namespace {

constexpr size_t kBlockBytes = 64 * 1024;

// An archive open for reading with every format and compression libarchive knows, and a
// compressed file on its own (the "raw" format, which bids last); or, `compressedFile`, open
// as a compressed file alone.
class OpenArchive {
public:
    OpenArchive(const std::filesystem::path& path, bool compressedFile) : library_(archiveLibrary()) {
        if (!library_.error.empty()) {
            error_ = library_.error;
            return;
        }
        archive_ = library_.readNew();
        if (!archive_) {
            error_ = "out of memory";
            return;
        }
        library_.supportFilterAll(archive_);
        if (!compressedFile) library_.supportFormatAll(archive_);
        library_.supportFormatRaw(archive_);
        if (library_.openFilename(archive_, path.c_str(), kBlockBytes) != ARCHIVE_OK) error_ = reason();
    }
    ~OpenArchive() {
        if (archive_) library_.readFree(archive_);
    }
    OpenArchive(const OpenArchive&) = delete;
    OpenArchive& operator=(const OpenArchive&) = delete;

    const std::string& error() const { return error_; }

    // The next entry, or null at the end or on an error (then error() says which).
    archive_entry* next() {
        if (!error_.empty()) return nullptr;
        archive_entry* entry = nullptr;
        const int result = library_.nextHeader(archive_, &entry);
        if (result == ARCHIVE_OK || result == ARCHIVE_WARN) return entry;
        if (result != ARCHIVE_EOF) error_ = reason();
        return nullptr;
    }
    bool regularFile(archive_entry* entry) const { return library_.entryFiletype(entry) == AE_IFREG; }
    std::string path(archive_entry* entry) const {
        const char* p = library_.entryPathname(entry);
        return p ? p : "";
    }
    bool raw() const { return library_.format(archive_) == ARCHIVE_FORMAT_RAW; }
    bool compressed() const { return library_.filterCode(archive_, 0) != ARCHIVE_FILTER_NONE; }
    // The size the entry says it has, when it says one.
    std::optional<uint64_t> declaredSize(archive_entry* entry) const {
        if (!library_.entrySizeIsSet(entry) || library_.entrySize(entry) < 0) return std::nullopt;
        return uint64_t(library_.entrySize(entry));
    }

    // The entry numbered `entry`, or null (then error() may say why).
    archive_entry* entryNumbered(size_t entry) {
        archive_entry* e = next();
        for (size_t at = 0; e && at < entry; ++at) e = next();
        return e;
    }
    // The current entry's data, at most `limit` bytes; false when there is more or it cannot
    // be read (then error() says why).
    bool readData(std::vector<uint8_t>& bytes, uint64_t limit);
    // The size of the current entry's data, read through and left: nothing when it comes to
    // more than `limit` bytes or cannot be read (then error() says why).
    std::optional<uint64_t> measureData(uint64_t limit);

private:
    std::string libraryWords() const {
        const char* why = library_.errorString(archive_);
        std::string words = why ? why : "unknown error";
        for (size_t at; (at = words.find("  ")) != std::string::npos;) words.erase(at, 1);
        return words;
    }
    // Why a read failed: libarchive's words name the library or the format's part rather than
    // what they mean to the user.
    std::string reason() const { return "damaged or cut short (" + libraryWords() + ")"; }

    const ArchiveLibrary& library_;
    archive* archive_ = nullptr;
    std::string error_;
};

bool OpenArchive::readData(std::vector<uint8_t>& bytes, uint64_t limit) {
    for (;;) {
        // The buffer grows as the data comes, never to more than the limit and a block.
        if (bytes.capacity() - bytes.size() < kBlockBytes)
            bytes.reserve(size_t(std::min<uint64_t>(std::max(bytes.capacity() * 2, bytes.size() + kBlockBytes),
                                                    limit + kBlockBytes)));
        const size_t had = bytes.size();
        bytes.resize(had + kBlockBytes);
        const la_ssize_t got = library_.readData(archive_, bytes.data() + had, kBlockBytes);
        bytes.resize(had + size_t(std::max<la_ssize_t>(got, 0)));
        if (got < 0) {
            error_ = reason();
            return false;
        }
        if (bytes.size() > limit) return false;
        if (got == 0) return true;
    }
}

std::optional<uint64_t> OpenArchive::measureData(uint64_t limit) {
    std::vector<uint8_t> block(kBlockBytes);
    uint64_t total = 0;
    for (;;) {
        const la_ssize_t got = library_.readData(archive_, block.data(), block.size());
        if (got < 0) {
            error_ = reason();
            return std::nullopt;
        }
        if (got == 0) return total;
        total += uint64_t(got);
        if (total > limit) return std::nullopt;
    }
}

std::string megabytes(uint64_t bytes) { return std::to_string(bytes >> 20) + " MB"; }

ArchiveListing listEntries(const std::filesystem::path& path, bool compressedFile) {
    ArchiveListing listing;
    OpenArchive archive(path, compressedFile);
    size_t entry = 0;
    for (archive_entry* e = archive.next(); e; e = archive.next(), ++entry) {
        if (archive.raw()) {
            // Only a compressed file is one: a file that no format or compression knows is
            // taken by the raw format as it is.
            if (!archive.compressed()) {
                listing.error = "neither an archive nor a compressed file (zip, gzip, xz, bzip2, ...)";
                return listing;
            }
            listing.compressedFile = true;
            listing.members.push_back({entry, "", true});
            return listing;
        }
        if (!archive.regularFile(e)) continue;
        if (listing.members.size() == kMostMembers) {
            listing.error = "holds more than " + std::to_string(kMostMembers) + " files";
            listing.members.clear();
            return listing;
        }
        listing.members.push_back({entry, archive.path(e), false});
    }
    if (!archive.error().empty()) {
        listing.error = archive.error();
        listing.members.clear();
    } else if (listing.members.empty()) {
        listing.error = "holds no files";
    }
    return listing;
}

}  // namespace

ArchiveListing listArchive(const std::filesystem::path& path) {
    ArchiveListing listing = listEntries(path, false);
    // A compressed file whose contents an archive format took for an archive with no files
    // (zeros read as an empty tar, say) is a compressed file after all.
    if (listing.members.empty()) {
        ArchiveListing single = listEntries(path, true);
        if (single.error.empty()) return single;
    }
    return listing;
}

MemberBytes readArchiveMember(const std::filesystem::path& path, const ArchiveMember& member, uint64_t limit) {
    MemberBytes result;
    const std::string tooLarge = "unpacks to more than " + megabytes(limit) + ", more than a module holds";
    const std::string changed = "the archive has changed since it was listed";
    const auto failed = [&](const OpenArchive& archive, const std::string& otherwise) {
        result.error = archive.error().empty() ? otherwise : archive.error();
        result.bytes = {};
        return std::move(result);
    };
    std::optional<OpenArchive> archive(std::in_place, path, member.compressedFile);
    archive_entry* e = archive->entryNumbered(member.entry);
    if (!e) return failed(*archive, changed);
    // A member that does not say its size (a compressed file's) is read through once to learn
    // it, and then again from the start, so that its buffer is taken once, at its size, and
    // never for a zip bomb.
    std::optional<uint64_t> size = archive->declaredSize(e);
    if (!size) {
        size = archive->measureData(limit);
        if (!size) return failed(*archive, tooLarge);
        archive.emplace(path, member.compressedFile);
        if (!archive->entryNumbered(member.entry)) return failed(*archive, changed);
    }
    if (*size > limit) return failed(*archive, tooLarge);
    result.bytes.reserve(size_t(*size) + kBlockBytes);
    if (!archive->readData(result.bytes, limit)) return failed(*archive, tooLarge);
    return result;
}

}  // namespace platform
