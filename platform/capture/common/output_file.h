// Where a render goes. A file is written beside its target under a temporary name and put in
// place only when it is complete, so a failed render never leaves a truncated file behind nor
// spoils the one it was to replace. "-" is standard output; a pipe, a terminal or a device is
// written straight through, as a stream whose length is not known in advance.
#pragma once

#include "platform/capture/common/staged_file.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace platform {

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile() { discard(); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Empty string on success, else why the target cannot be written. An existing regular
    // file is replaced only with `overwrite`.
    std::string open(const std::string& target, bool overwrite);

    std::FILE* file() const { return file_; }
    // False for a stream: what has been written cannot be gone back to.
    bool seekable() const { return seekable_; }
    // The name used in messages.
    const std::string& name() const { return name_; }
    // The file being written under its temporary name has been removed (its folder with it,
    // say): it can no longer be put in place, and writing on is for nothing.
    bool removed() const;

    // Closes the file and puts it in place; empty string on success. On failure the target is
    // as it was before.
    std::string commit();
    // Closes the file and removes what was written under the temporary name.
    void discard();

private:
    void bufferLargely();

    // A render writes tens of megabytes: in large pieces the kernel takes them into large
    // page-cache folios, at a fraction of the system time that 4 KB writes cost.
    static constexpr size_t kWriteBufferBytes = 256 << 10;
    std::unique_ptr<char[]> buffer_;  // the file's buffer: released after the file is closed
    std::FILE* file_ = nullptr;
    bool seekable_ = false;
    StagedFile staged_;  // a regular file's temporary one
    std::string name_;
};

}  // namespace platform
