#include "programs/modplay/module_sources.h"

#include "player/loading/load_driver.h"
#include "programs/modplay/display_text.h"
#include "programs/modplay/module_file_names.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <unistd.h>

namespace modplay {

namespace {

void report(const std::string& shown, const std::string& why) {
    std::fprintf(stderr, "modplay: %s: %s\n", printableName(shown).c_str(), why.c_str());
}

// The plain name DOS opens a member by: its file name without the archive's folders, with no
// character DOS would take for a path, short enough for the player's file name (its extension
// kept: the loader reads the format from it).
std::string plainName(const std::string& name) {
    std::string plain = std::filesystem::path(name).filename().string();
    std::replace_if(plain.begin(), plain.end(), [](char c) { return c == '\\' || c == ':' || c == '\0'; }, '_');
    if (plain.empty() || plain == "." || plain == "..") plain = "module";
    constexpr size_t kLongest = player::kFileNameLength - 16;
    if (plain.size() > kLongest) {
        const std::string extension = std::filesystem::path(plain).extension().string().substr(0, 8);
        plain = plain.substr(0, kLongest - extension.size()) + extension;
    }
    return plain;
}

std::vector<ModuleItem> archiveItems(const std::string& archive) {
    const platform::ArchiveListing listing = platform::listArchive(archive);
    if (!listing.error.empty()) return {ModuleItem{archive, std::nullopt, archive, "cannot be unpacked: " + listing.error}};
    std::vector<ModuleItem> items;
    const bool anyModule = std::any_of(listing.members.begin(), listing.members.end(),
                                       [](const platform::ArchiveMember& m) { return isModuleName(m.path); });
    for (const platform::ArchiveMember& member : listing.members) {
        if (anyModule && !isModuleName(member.path)) continue;
        // A compressed file is the module itself; an archive's member is shown in it.
        items.push_back({archive, member, listing.compressedFile ? archive : archive + "/" + member.path, ""});
    }
    return items;
}

}  // namespace

std::vector<ModuleItem> moduleItems(const std::vector<std::string>& files) {
    std::vector<ModuleItem> items;
    for (const std::string& file : files) {
        if (!isArchiveName(file) || unreadable(file)) {
            items.push_back({file, std::nullopt, file, ""});
            continue;
        }
        std::vector<ModuleItem> inside = archiveItems(file);
        items.insert(items.end(), std::make_move_iterator(inside.begin()), std::make_move_iterator(inside.end()));
    }
    return items;
}

std::optional<MachineModule> openModule(const ModuleItem& item) {
    if (auto why = unreadable(item.path)) {
        report(item.path, *why);
        return std::nullopt;
    }
    if (!item.error.empty()) {
        report(item.shown, item.error);
        return std::nullopt;
    }
    const std::filesystem::path path(item.path);
    MachineModule module;
    module.folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    module.shown = item.shown;
    if (!item.member) {
        module.name = path.filename().string();
        return module;
    }
    platform::MemberBytes read = platform::readArchiveMember(path, *item.member);
    if (!read.error.empty()) {
        report(item.shown, "cannot be unpacked: " + read.error);
        return std::nullopt;
    }
    module.name = plainName(item.member->path.empty() ? nameInsideCompressedFile(item.path) : item.member->path);
    module.memoryFiles[module.name] = std::make_shared<const std::vector<uint8_t>>(std::move(read.bytes));
    return module;
}

std::optional<std::string> unreadable(const std::string& file) {
    std::error_code ec;
    auto status = std::filesystem::status(file, ec);
    if (!std::filesystem::exists(status)) return "no such file";
    if (std::filesystem::is_directory(status)) return "is a directory, not a module file (--recursive plays the modules in it)";
    if (!std::filesystem::is_regular_file(status)) return "is not a regular file";
    if (access(file.c_str(), R_OK) != 0) return std::string("cannot be read: ") + std::strerror(errno);
    return std::nullopt;
}

}  // namespace modplay
