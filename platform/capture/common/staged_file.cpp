#include "platform/capture/common/staged_file.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

mode_t creationMode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Writes all of `bytes`, going on after a write that a signal cut short; false with errno set
// on failure.
bool writeAll(int fd, const uint8_t* bytes, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        bytes += n;
        size -= size_t(n);
    }
    return true;
}

}  // namespace

std::string systemReason(int error) { return std::strerror(error); }

std::string StagedFile::create(const std::filesystem::path& target, bool overwrite) {
    discard();
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) return "is a directory";
    if (exists && !overwrite) return "exists";
    std::error_code ec;
    std::filesystem::path resolved = std::filesystem::weakly_canonical(target, ec);
    if (ec) resolved = target;
    std::filesystem::path folder = resolved.parent_path();
    if (folder.empty()) folder = ".";
    std::string pattern = (folder / ("." + resolved.filename().string() + ".XXXXXX")).string();
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return "cannot write in " + folder.string() + ": " + systemReason(errno);
    ::fchmod(fd, exists ? (st.st_mode & 07777) : creationMode());
    descriptor_ = fd;
    temporary_ = pattern;
    target_ = resolved;
    return {};
}

int StagedFile::releaseDescriptor() {
    int fd = descriptor_;
    descriptor_ = -1;
    return fd;
}

std::string StagedFile::commit() {
    if (!active()) return "nothing was written";
    if (descriptor_ >= 0) {
        const int rc = ::close(releaseDescriptor());
        if (rc != 0 && errno != EINTR) {
            std::string error = "cannot write: " + systemReason(errno);
            discard();
            return error;
        }
    }
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
        std::string error = "cannot put the file in place: " + systemReason(errno);
        discard();
        return error;
    }
    temporary_.clear();
    return {};
}

void StagedFile::discard() {
    if (descriptor_ >= 0) ::close(releaseDescriptor());
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

std::string writeWholeFile(const std::filesystem::path& target, const void* bytes, size_t size) {
    StagedFile file;
    std::string error = file.create(target, true);
    if (error.empty() && !writeAll(file.descriptor(), static_cast<const uint8_t*>(bytes), size)) {
        error = "cannot write: " + systemReason(errno);
        file.discard();
    }
    if (error.empty()) error = file.commit();
    return error.empty() ? error : target.string() + ": " + error;
}

}  // namespace platform
