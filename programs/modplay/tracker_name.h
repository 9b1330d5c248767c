// The tracker that saved a module, as far as its header tells: the XM's tracker field, the
// S3M's "created with" version, the MOD's signature, the MTM's version, the 669's magic.
#pragma once

#include "player/loading/module.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace modplay {

// From the file's first bytes (at least 1084 for a MOD); empty when the header says nothing.
std::string trackerName(const std::vector<uint8_t>& header, player::SourceFormat format);
std::string trackerName(const std::filesystem::path& file, player::SourceFormat format);

}  // namespace modplay
