#include "programs/modplay/playlist.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

namespace modplay {

std::optional<std::vector<std::string>> readPlaylist(const std::string& path, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::vector<std::string> files;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        const std::filesystem::path entry(line.substr(start));
        files.push_back((entry.is_absolute() || folder.empty() ? entry : folder / entry).string());
    }
    return files;
}

bool looksLikeModule(const std::string& name) {
    std::string extension = std::filesystem::path(name).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    // Amiga names put the format first: mod.songname.
    std::string stem = std::filesystem::path(name).filename().string();
    std::transform(stem.begin(), stem.end(), stem.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    for (const char* known : {".xm", ".s3m", ".mod", ".mtm", ".669", ".nst", ".zip", ".gz", ".xz", ".bz2", ".mdz",
                              ".s3z", ".xmz", ".mdgz"})
        if (extension == known) return true;
    return stem.rfind("mod.", 0) == 0;
}

std::vector<std::string> modulesUnder(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(
             folder, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file(ec) && looksLikeModule(it->path().filename().string()))
            files.push_back(it->path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

void shuffleFiles(std::vector<std::string>& files) {
    std::random_device seed;
    std::mt19937 random(seed());
    std::shuffle(files.begin(), files.end(), random);
}

}  // namespace modplay
