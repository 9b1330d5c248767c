// The intro's picture files: GIF images of 320x200 pixels with 256-entry colour tables,
// decoded into a 64000-byte pixel block and the shared Palette.
//
// The decoder reads only the fields it needs (colour tables, extension lengths, the image
// descriptor's local-table flag, the LZW stream) and assumes the rest of the layout. A broken
// file gives a wrong picture, never a write outside the pixel block, the code table or the
// string stack.
#pragma once

#include "display/shared_palette.h"
#include "platform/machine/types.h"

#include <cstdint>
#include <string_view>

namespace display {

inline constexpr uint32_t kPictureSize = 64000;
inline constexpr size_t kMaxPictureNameLength = 14;

// Where the decoder's bytes come from.
class PictureSource {
public:
    virtual ~PictureSource() = default;
    // Reads up to `count` bytes; fewer only at the end of the data.
    virtual uint32_t read(uint8_t* destination, uint32_t count) = 0;
};

enum class PictureResult {
    Complete,    // the end code was reached
    EndedEarly,  // the data ran out before the end code
    Damaged,     // a code that no table entry can explain
};

struct PictureReport {
    PictureResult result = PictureResult::Complete;
    uint32_t pixels = 0;  // pixels produced (those past the 64000th are dropped)
};

// Decodes from the global colour table on (byte 13 of the image data): fills `pixels`
// (64000 bytes; bytes the image does not reach are left alone) and `palette` (components
// shifted down to 0..63; entries the data does not reach become 0).
PictureReport decodePictureData(PictureSource& source, uint8_t* pixels, Palette& palette);

// Decode picture: reads the file's image data from `startOffset` into `destination` (a heap
// block of 64000 bytes; allocated here when null) and the shared Palette, then closes the
// file. A file that cannot be opened shows black; pixels a short or broken file does not
// reach are black (index 0). Either case writes one warning line on standard error.
void decodePicture(std::string_view fileName, platform::FarPtr& destination, uint32_t startOffset);

}  // namespace display
