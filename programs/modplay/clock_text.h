// Times as the progress line and --info show them.
#pragma once

#include <string>

namespace modplay {

// "m:ss" (or "h:mm:ss"), with tenths when asked.
std::string clockText(double seconds, bool tenths = false);

}  // namespace modplay
