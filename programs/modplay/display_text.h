// Text for the terminal: names from outside (file names, which may hold any byte) made safe
// to print, and lines measured and cut by the columns they take, not by their bytes.
#pragma once

#include <string>

namespace modplay {

// `name` with its control characters (escape sequences, line ends, C1 controls) shown as '?'
// and bytes that are not UTF-8 shown as U+FFFD, so that printing it cannot drive the terminal.
std::string printableName(const std::string& name);

// The columns the UTF-8 text takes on a terminal (wide characters two, combining ones none).
int displayColumns(const std::string& text);

// The longest start of `text` that takes at most `columns` columns, cut between characters.
std::string cutToColumns(const std::string& text, int columns);

// `text` cut to `columns` with "..." at its end when it is longer.
std::string shortenedTo(const std::string& text, int columns);

}  // namespace modplay
