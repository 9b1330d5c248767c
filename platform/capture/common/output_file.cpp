#include "platform/capture/common/output_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::string systemError(const std::string& what) { return what + ": " + std::strerror(errno); }

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

mode_t creationMode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

std::string OutputFile::open(const std::string& target, bool overwrite) {
    discard();
    name_ = target == "-" ? "standard output" : target;
    struct stat st {}, out {};
    const bool exists = target != "-" && ::stat(target.c_str(), &st) == 0;
    const bool isStdout = target == "-" || (exists && ::fstat(STDOUT_FILENO, &out) == 0 && sameFile(st, out));
    if (isStdout || (exists && !S_ISREG(st.st_mode))) {
        if (exists && S_ISDIR(st.st_mode)) return "is a directory";
        // Standard output (by "-" or by a name of it), a pipe or a device: written through.
        int fd = isStdout ? ::dup(STDOUT_FILENO) : ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return systemError("cannot write");
        if (isatty(fd)) {
            ::close(fd);
            return "will not write sound to a terminal (redirect it or pipe it into another program)";
        }
        if (fstat(fd, &out) == 0 && S_ISREG(out.st_mode) && target != "-" && lseek(fd, 0, SEEK_SET) == 0 &&
            ftruncate(fd, 0) == 0)
            seekable_ = true;
        file_ = ::fdopen(fd, "wb");
        if (!file_) {
            ::close(fd);
            return systemError("cannot write");
        }
        bufferLargely();
        return {};
    }
    if (exists && !overwrite) return "exists (use --force to replace it)";
    std::error_code ec;
    // A link keeps pointing where it pointed: the file it names is the one replaced.
    target_ = std::filesystem::weakly_canonical(std::filesystem::path(target), ec);
    if (ec) target_ = target;
    std::filesystem::path folder = target_.parent_path();
    if (folder.empty()) folder = ".";
    std::string pattern = (folder / ("." + target_.filename().string() + ".XXXXXX")).string();
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) return systemError("cannot write in " + folder.string());
    ::fchmod(fd, exists ? (st.st_mode & 07777) : creationMode());
    temporary_ = pattern;
    file_ = ::fdopen(fd, "wb");
    if (!file_) {
        ::close(fd);
        std::filesystem::remove(temporary_, ec);
        temporary_.clear();
        return systemError("cannot write");
    }
    bufferLargely();
    seekable_ = true;
    return {};
}

void OutputFile::bufferLargely() {
    // Without a buffer of ours the C library keeps its own of one file-system block.
    buffer_ = std::make_unique<char[]>(kWriteBufferBytes);
    std::setvbuf(file_, buffer_.get(), _IOFBF, kWriteBufferBytes);
}

std::string OutputFile::commit() {
    if (!file_) return "nothing was written";
    bool bad = std::fflush(file_) != 0;
    const int flushError = errno;
    bad = std::fclose(file_) != 0 || bad;
    file_ = nullptr;
    if (bad) {
        errno = flushError ? flushError : errno;
        std::string error = systemError("cannot write");
        discard();
        return error;
    }
    if (!temporary_.empty()) {
        if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
            std::string error = systemError("cannot put the file in place");
            discard();
            return error;
        }
        temporary_.clear();
    }
    return {};
}

void OutputFile::discard() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    if (!temporary_.empty()) {
        std::error_code ec;
        std::filesystem::remove(temporary_, ec);
        temporary_.clear();
    }
    seekable_ = false;
}

}  // namespace platform
