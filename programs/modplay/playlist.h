// The files to play, as the command line names them: module files, M3U playlists (one path a
// line, # comments, paths relative to the list) and folders (their modules in name order,
// with the folders below them).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace modplay {

// The files of the playlist at `path`, or why it cannot be read (in `error`).
std::optional<std::vector<std::string>> readPlaylist(const std::string& path, std::string& error);

// The modules (and archives, module_file_names.h) under `folder` and the folders below it, in name order (paths sorted as text).
std::vector<std::string> modulesUnder(const std::string& folder);

// `files` in a random order.
void shuffleFiles(std::vector<std::string>& files);

}  // namespace modplay
