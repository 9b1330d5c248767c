#include "platform/capture/common/output_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::string systemError(const std::string& what) { return what + ": " + systemReason(errno); }

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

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
        // A pipe or a device takes the C library's buffer: a large one would hold back what a
        // reader waits for, and a write blocked on a full pipe would hold more of the render.
        if (seekable_) bufferLargely();
        return {};
    }
    if (exists && !overwrite) return "exists (use --force to replace it)";
    if (std::string error = staged_.create(target, overwrite); !error.empty()) return error;
    file_ = ::fdopen(staged_.descriptor(), "wb");
    if (!file_) {
        std::string error = systemError("cannot write");
        staged_.discard();
        return error;
    }
    staged_.releaseDescriptor();
    bufferLargely();
    seekable_ = true;
    return {};
}

void OutputFile::bufferLargely() {
    // Without a buffer of ours the C library keeps its own of one file-system block.
    buffer_ = std::make_unique<char[]>(kWriteBufferBytes);
    std::setvbuf(file_, buffer_.get(), _IOFBF, kWriteBufferBytes);
}

bool OutputFile::removed() const {
    struct stat st {};
    return file_ && staged_.active() && ::fstat(fileno(file_), &st) == 0 && st.st_nlink == 0;
}

std::string OutputFile::commit() {
    if (!file_) return "nothing was written";
    // The first failure's reason: a failed flush leaves its error for the close too.
    int error = std::fflush(file_) != 0 ? errno : 0;
    if (std::fclose(file_) != 0 && error == 0) error = errno;
    file_ = nullptr;
    if (error != 0) {
        errno = error;
        std::string why = systemError("cannot write");
        discard();
        return why;
    }
    return staged_.active() ? staged_.commit() : std::string();
}

void OutputFile::discard() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    staged_.discard();
    seekable_ = false;
}

}  // namespace platform
