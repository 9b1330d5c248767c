// Where the modules of a run come from: files on disk, and the modules inside archives and
// compressed files (module_file_names.h), which are read into memory and never unpacked to
// disk. Each module then runs on a machine of its own, whose DOS opens it by a plain name: a
// file in the machine's data folder, or one of the files the machine holds in memory.
#pragma once

#include "platform/archives/archive_reader.h"
#include "platform/services/dos.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace modplay {

// One module of the run's list.
struct ModuleItem {
    std::string path;  // the file on disk: the module itself, or the archive that holds it
    std::optional<platform::ArchiveMember> member;  // the module's place in that archive
    std::string shown;  // in messages and on the progress line: the path, and the member's
    std::string error;  // why the archive cannot be listed: the item stands for the archive
};

// The modules of `files`, in order: a file stands for itself unless its name says it is an
// archive; an archive for its modules, in the archive's order (its every file when none is
// named as a module), or for itself with the reason it cannot be read.
std::vector<ModuleItem> moduleItems(const std::vector<std::string>& files);

// A module put where a machine reads it.
struct MachineModule {
    std::filesystem::path folder;       // the machine's data folder
    std::string name;                   // the name its DOS opens the module by
    std::string shown;                  // ModuleItem::shown
    platform::MemoryFiles memoryFiles;  // a module from an archive, held in memory
};

// The item ready for a machine, or nothing when it cannot be read (a message has been given).
std::optional<MachineModule> openModule(const ModuleItem& item);

// Why the file cannot be a module, before the player tries it; nothing when it may be one.
std::optional<std::string> unreadable(const std::string& file);

}  // namespace modplay
