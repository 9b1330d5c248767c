// A file written under a temporary name and put in place only when it is complete: the one way
// every writer of a recording or a render makes its files. The temporary file lies beside its
// target (".NAME.XXXXXX", hidden, in the same folder, so that putting it in place is one rename
// within one file system); a failure, or a StagedFile dropped unfinished, removes it, so the
// target is either the complete file or as it was before.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace platform {

// The system's reason for the error number `error`, as strerror gives it.
std::string systemReason(int error);

class StagedFile {
public:
    StagedFile() = default;
    ~StagedFile() { discard(); }
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // Creates the temporary file for `target`. A target that is a symbolic link stays one: the
    // file it names is the one replaced. An existing target is replaced only with `overwrite`,
    // and the new file takes its permission bits. Empty on success, else why not ("exists",
    // "is a directory", or the system's reason), without the file's name.
    std::string create(const std::filesystem::path& target, bool overwrite);

    bool active() const { return !temporary_.empty(); }
    // The open file, until released or put in place; -1 when none.
    int descriptor() const { return descriptor_; }
    // Hands the open file to the caller, who closes it (through fclose, say) before commit().
    int releaseDescriptor();
    const std::filesystem::path& temporary() const { return temporary_; }
    // The file the temporary one becomes (links resolved).
    const std::filesystem::path& target() const { return target_; }

    // Closes the file when it is still held and renames it to the target. Empty on success;
    // else why not (without the file's name), and the temporary file is gone.
    std::string commit();
    // Closes the file when it is still held and removes it.
    void discard();

private:
    int descriptor_ = -1;
    std::filesystem::path temporary_, target_;
};

// `size` bytes as the whole file `target`, through a StagedFile: afterwards the target is
// complete or as it was. Empty on success, else "TARGET: why not".
std::string writeWholeFile(const std::filesystem::path& target, const void* bytes, size_t size);

}  // namespace platform
