// libarchive's reading functions, from the library loaded when the first archive is read: a
// program that reads no archive does not pay for loading it and the libraries it brings
// (libxml2 and ICU among them, about 2 ms of every start).
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <string>

namespace platform {

struct ArchiveLibrary {
    decltype(&archive_read_new) readNew = nullptr;
    decltype(&archive_read_support_filter_all) supportFilterAll = nullptr;
    decltype(&archive_read_support_format_all) supportFormatAll = nullptr;
    decltype(&archive_read_support_format_raw) supportFormatRaw = nullptr;
    decltype(&archive_read_open_filename) openFilename = nullptr;
    decltype(&archive_read_next_header) nextHeader = nullptr;
    decltype(&archive_read_data) readData = nullptr;
    decltype(&archive_read_free) readFree = nullptr;
    decltype(&archive_format) format = nullptr;
    decltype(&archive_filter_code) filterCode = nullptr;
    decltype(&archive_error_string) errorString = nullptr;
    decltype(&archive_entry_pathname) entryPathname = nullptr;
    decltype(&archive_entry_filetype) entryFiletype = nullptr;
    decltype(&archive_entry_size_is_set) entrySizeIsSet = nullptr;
    decltype(&archive_entry_size) entrySize = nullptr;
    std::string error;  // why the library cannot be used; empty when it can
};

// The library, loaded on the first call and kept for the process's life.
const ArchiveLibrary& archiveLibrary();

}  // namespace platform
