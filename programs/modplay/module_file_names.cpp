#include "programs/modplay/module_file_names.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace modplay {

namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::string extensionOf(const std::string& name) { return lower(std::filesystem::path(name).extension().string()); }

}  // namespace

bool isModuleName(const std::string& name) {
    const std::string extension = extensionOf(name);
    for (const char* known : {".xm", ".s3m", ".mod", ".mtm", ".669", ".nst"})
        if (extension == known) return true;
    // Amiga names put the format first: mod.songname.
    return lower(std::filesystem::path(name).filename().string()).rfind("mod.", 0) == 0;
}

bool isArchiveName(const std::string& name) {
    const std::string extension = extensionOf(name);
    for (const char* known : {".zip", ".gz", ".xz", ".bz2", ".mdz", ".s3z", ".xmz", ".mdgz", ".tar", ".tgz", ".7z"})
        if (extension == known) return true;
    return false;
}

std::string nameInsideCompressedFile(const std::string& name) {
    const std::filesystem::path file = std::filesystem::path(name).filename();
    const std::string extension = lower(file.extension().string());
    if (extension == ".mdgz") return file.stem().string() + ".mod";
    if (extension == ".tgz") return file.stem().string() + ".tar";
    return file.stem().string();
}

}  // namespace modplay
