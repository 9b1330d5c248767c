// The description of a loaded Module that `modplay --info` prints, and the words for a file
// that does not play.
#pragma once

#include "player/loading/module.h"
#include "player/playback/song_subsongs.h"
#include "programs/modplay/module_names.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace modplay {

// "XM", "S3M", "MOD", "MTM" or "669" ("none" before a load).
const char* formatName(player::SourceFormat format);

// `text` as a JSON string. Names come as UTF-8; any other byte (a file name in another
// encoding) is taken as Latin-1, so every input gives valid JSON.
std::string jsonString(const std::string& text);

// Everything the load produced: format, channels, orders, converted patterns, instruments,
// samples and the sample storage.
std::string describeModule(const ModuleNames& names);

// The song's length and its subsongs (`songs`: the first song and the others), as --info
// ends.
std::string describeSongs(const std::vector<playback::Subsong>& songs);

// The same for scripts: one JSON object with the format, title, tracker, channels, orders,
// speed, tempo, duration (null when the song does not end), subsongs, instruments and samples.
std::string describeModuleJson(const std::string& file, const ModuleNames& names,
                               const std::vector<playback::Subsong>& songs);

// Runs on the machine: why the file `fileName` (as its DOS opens it) does not play, in the
// user's words: the one way modplay and the web player turn the player's error (a load's, the
// runtime's or the sound card's) into text. On a machine with --verbose the player's error
// number and load message follow.
std::string loadFailure(const player::PlayerError& error, const std::string& fileName);

// Runs on the machine: loads `fileName` without playback steps, to be described. One that does
// not load is reported under `shownName` and ends the program with `failureCode`.
void loadToDescribe(const std::string& fileName, const std::string& shownName, int failureCode);

}  // namespace modplay
