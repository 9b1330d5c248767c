// The signatures of 31-sample MOD files and what each says: how many channels the patterns
// have and how they lie in the file. Most trackers store 64 rows of every channel one row after
// the other from byte 1084; a few stored them otherwise:
// - Startrekker's "FLT8": each 8-channel pattern as two 4-channel patterns, channels 0 to 3 of
//   all 64 rows and then channels 4 to 7, and the order list names those 4-channel halves (its
//   entries are even: twice the 8-channel pattern's number);
// - Digital Tracker's "FA04", "FA06" and "FA08": 4 bytes between the signature and the patterns;
// - Soundtracker 2.6's "MTN\0" and Ice Tracker's "IT10" at byte 1464 instead of 1080: no patterns
//   but tracks of 64 rows of one channel, and an order list of four track numbers per position.
// NoiseTracker's "M&K!" and His Master's NoiseTracker's "FEST" are laid out as "M.K.", with
// finetunes of their own.
#pragma once

#include "player/loading/byte_fields.h"

#include <cstdint>

namespace player {

enum class ModPatterns : uint8_t { Rows, Flt8Halves, Tracks };

struct ModSignature {
    int channels = 0;                  // 0: no signature the loader knows, the 15-sample layout
    ModPatterns patterns = ModPatterns::Rows;
    uint32_t patternDataAt = 1084;     // where the patterns (or the tracks) begin
    // ProTracker's finetune byte counts eighths of a semitone, 8..15 downward. NoiseTracker's
    // "M&K!" and His Master's NoiseTracker's "FEST" count it in sixteenths downward: byte b is
    // ProTracker's finetune -((b + 1) / 2), modulo 16 (the way other players read them).
    bool halvedDownwardFinetunes = false;
};

// A track: 64 rows of one channel, 4 bytes a cell; four make a pattern.
inline constexpr int kModTrackChannels = 4;
inline constexpr uint32_t kModTrackBytes = 64 * 4;

inline constexpr uint32_t kModSignatureAt = 1080;
inline constexpr uint32_t kTrackSignatureAt = 1464;
// The longest header of a signature layout (Soundtracker 2.6 and Ice Tracker): what is read of
// a file to tell its format and to load a MOD's header.
inline constexpr uint32_t kModHeaderBytes = 1468;

// A signature at byte 1080 (or 1464) that makes a file a MOD, known channel count or not
// ("N.T.", "XCHN" and other signatures of the right form give the 15-sample layout).
bool hasModSignature(const ByteFields& header);
// What the signature says; channels 0 for none.
ModSignature modSignature(const ByteFields& header);

// ProTracker's finetune (0..15) of a sample header's finetune byte.
uint8_t modFinetune(const ModSignature& signature, uint8_t finetuneByte);

}  // namespace player
