// The names a module file carries that the player does not keep: the song's title and the
// instrument and sample names, read from the file by its format's layout.
#pragma once

#include "player/loading/module.h"

#include <string>
#include <vector>

namespace modplay {

struct ModuleNames {
    std::string title;
    std::vector<std::string> instruments;  // XM only: one per instrument, in file order
    std::vector<std::string> samples;      // in file order (XM: every instrument's in turn)
    std::string tracker;                   // the tracker that saved the file, when the header says
};

// Runs on the machine: reads the names of the file `fileName` (as the machine's DOS opens it)
// that has loaded as `format`. Names end at their first NUL, lose trailing spaces, and are
// empty where the file is too short to hold them.
ModuleNames readNames(const std::string& fileName, player::SourceFormat format);

}  // namespace modplay
