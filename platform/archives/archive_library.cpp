#include "platform/archives/archive_library.h"

#include <dlfcn.h>

#include <type_traits>

namespace platform {

namespace {

ArchiveLibrary load() {
    ArchiveLibrary library;
    void* handle = dlopen("libarchive.so.13", RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        library.error = std::string("libarchive cannot be loaded: ") + (why ? why : "unknown error");
        return library;
    }
    auto find = [&](auto& function, const char* name) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(handle, name));
        if (!function && library.error.empty()) library.error = std::string("libarchive has no ") + name;
    };
    find(library.readNew, "archive_read_new");
    find(library.supportFilterAll, "archive_read_support_filter_all");
    find(library.supportFormatAll, "archive_read_support_format_all");
    find(library.supportFormatRaw, "archive_read_support_format_raw");
    find(library.openFilename, "archive_read_open_filename");
    find(library.nextHeader, "archive_read_next_header");
    find(library.readData, "archive_read_data");
    find(library.readFree, "archive_read_free");
    find(library.format, "archive_format");
    find(library.filterCode, "archive_filter_code");
    find(library.errorString, "archive_error_string");
    find(library.entryPathname, "archive_entry_pathname");
    find(library.entryFiletype, "archive_entry_filetype");
    find(library.entrySizeIsSet, "archive_entry_size_is_set");
    find(library.entrySize, "archive_entry_size");
    return library;
}

}  // namespace

const ArchiveLibrary& archiveLibrary() {
    static const ArchiveLibrary library = load();
    return library;
}

}  // namespace platform
