#include "programs/modplay/playlist.h"

#include "programs/modplay/module_file_names.h"

#include <algorithm>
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

std::vector<std::string> modulesUnder(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(
             folder, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (it->is_regular_file(ec) && (isModuleName(name) || isArchiveName(name))) files.push_back(it->path().string());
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
