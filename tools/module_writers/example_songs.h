// A short song in each of the four formats, laid out as its tracker wrote it: synthesised
// samples (a looping square lead, a looping bass, a noise drum), a few patterns with notes and
// the format's usual commands. For trying modplay and as seeds of the module load fuzzer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace module_writers {

std::vector<uint8_t> exampleS3m();
std::vector<uint8_t> exampleMod();         // ProTracker, "M.K.", 31 samples
std::vector<uint8_t> exampleModFifteen();  // Soundtracker, 15 samples, no signature
// The ProTracker song as another tracker of the family stores it: `signature` chooses the layout
// (mod_writer.h), the patterns widened to `channels` (channel c plays what channel c mod 4 does),
// or split into tracks for the track layouts (4 channels).
std::vector<uint8_t> exampleModVariant(const std::string& signature, int channels);
std::vector<uint8_t> exampleMtm();
std::vector<uint8_t> example669();

}  // namespace module_writers
