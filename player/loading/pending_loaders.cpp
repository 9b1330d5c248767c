// Loaders of the formats that this player recognises but cannot read yet: each reports an
// unrecognised format. A format's own loader file replaces its entry here.

#include "player/loading/format_loaders.h"
#include "player/loading/module.h"
#include "player/loading/pattern_conversion.h"

namespace player {

void loadS3m() { playerError() = load_error::kUnknownFormat; }
void loadMod() { playerError() = load_error::kUnknownFormat; }
void loadMtm() { playerError() = load_error::kUnknownFormat; }
void load669() { playerError() = load_error::kUnknownFormat; }

}  // namespace player

namespace player {

void convertMtmPatterns() { playerError() = load_error::kUnknownFormat; }

}  // namespace player
