#include "display/picture_decoder.h"

#include "platform/machine/machine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace display {

namespace {

constexpr uint32_t kColourTableSize = 768;
constexpr uint8_t kExtensionIntroducer = 0x21;
constexpr uint8_t kLocalColourTable = 0x80;
constexpr uint32_t kClearCode = 256, kEndCode = 257, kFirstFreeCode = 258;
constexpr uint32_t kTableSize = 4096;
constexpr int kFirstWidth = 9, kMaxWidth = 12;

// GIF codes, least significant bit first, from image data in length-counted sub-blocks.
class CodeReader {
public:
    explicit CodeReader(PictureSource& source) : source_(source) {}

    // False when the data runs out (end of file or the zero-length block that ends the data).
    bool read(int width, uint32_t& code) {
        code = 0;
        int have = 0;
        while (have < width) {
            if (bitsLeft_ == 0) {
                if (!nextByte()) return false;
                bitsLeft_ = 8;
            }
            int take = std::min(bitsLeft_, width - have);
            uint32_t bits = (uint32_t(current_) >> (8 - bitsLeft_)) & ((1u << take) - 1);
            code |= bits << have;
            bitsLeft_ -= take;
            have += take;
        }
        return true;
    }

private:
    bool nextByte() {
        if (position_ == blockLength_) {
            uint8_t length = 0;
            if (source_.read(&length, 1) != 1 || length == 0) return false;
            blockLength_ = source_.read(block_, length);
            position_ = 0;
            if (blockLength_ == 0) return false;
        }
        current_ = block_[position_++];
        return true;
    }

    PictureSource& source_;
    uint8_t block_[255] = {};
    uint32_t blockLength_ = 0, position_ = 0;
    uint8_t current_ = 0;
    int bitsLeft_ = 0;
};

class PixelWriter {
public:
    explicit PixelWriter(uint8_t* pixels) : pixels_(pixels) {}
    void put(uint8_t b) {
        if (count_ < kPictureSize) pixels_[count_] = b;
        if (count_ != UINT32_MAX) ++count_;
    }
    uint32_t count() const { return count_; }

private:
    uint8_t* pixels_;
    uint32_t count_ = 0;
};

// The LZW code table and string stack. Every defined entry's prefix is a smaller code, so a
// string is never longer than the table and the stack cannot overflow.
struct LzwTable {
    uint16_t prefix[kTableSize];
    uint8_t suffix[kTableSize];
    uint8_t stack[kTableSize + 1];
};

bool readColourTable(PictureSource& source, Palette& palette) {
    uint8_t table[kColourTableSize];
    uint32_t got = source.read(table, kColourTableSize);
    for (uint32_t i = 0; i < kColourTableSize; ++i) palette[i] = i < got ? uint8_t(table[i] >> 2) : 0;
    return got == kColourTableSize;
}

// From the global colour table to the first byte of the image data. False when the file ends.
bool readHeader(PictureSource& source, Palette& palette) {
    if (!readColourTable(source, palette)) return false;
    uint8_t introducer = 0;
    if (source.read(&introducer, 1) != 1) return false;
    while (introducer == kExtensionIntroducer) {
        uint8_t labelAndLength[2];
        if (source.read(labelAndLength, 2) != 2) return false;
        uint8_t skipped[256];
        uint32_t n = uint32_t(labelAndLength[1]) + 1;  // the data and the terminator
        if (source.read(skipped, n) != n) return false;
        if (source.read(&introducer, 1) != 1) return false;
    }
    uint8_t descriptor[9];
    if (source.read(descriptor, 9) != 9) return false;
    if ((descriptor[8] & kLocalColourTable) && !readColourTable(source, palette)) return false;
    uint8_t minimumCodeSize = 0;  // always 8 in the picture files; not needed
    return source.read(&minimumCodeSize, 1) == 1;
}

PictureResult decodeCodes(CodeReader& codes, PixelWriter& out, LzwTable& t) {
    uint32_t nextFree = kFirstFreeCode;
    int width = kFirstWidth;
    uint32_t limit = (1u << width) - 1;
    int32_t previous = -1;  // none before the first code
    uint8_t first = 0;
    for (;;) {
        uint32_t code = 0;
        if (!codes.read(width, code)) return PictureResult::EndedEarly;
        if (code == kEndCode) return PictureResult::Complete;
        if (code == kClearCode) {
            width = kFirstWidth;
            limit = (1u << width) - 1;
            nextFree = kFirstFreeCode;
            do {
                if (!codes.read(width, code)) return PictureResult::EndedEarly;
            } while (code == kClearCode);
            if (code == kEndCode) return PictureResult::Complete;
            if (code > 255) return PictureResult::Damaged;
            out.put(uint8_t(code));
            previous = int32_t(code);
            first = uint8_t(code);
            continue;
        }
        uint32_t incoming = code;
        uint32_t depth = 0;
        if (code >= nextFree) {
            // Only the code being defined right now (the previous string and its own first
            // byte) can follow; anything beyond it is not in the table.
            if (code > nextFree || previous < 0) return PictureResult::Damaged;
            t.stack[depth++] = first;
            code = uint32_t(previous);
        }
        while (code >= 256) {
            t.stack[depth++] = t.suffix[code];
            code = t.prefix[code];
        }
        t.stack[depth++] = uint8_t(code);
        first = uint8_t(code);
        while (depth > 0) out.put(t.stack[--depth]);
        if (previous >= 0 && nextFree < kTableSize) {
            t.prefix[nextFree] = uint16_t(previous);
            t.suffix[nextFree] = first;
            ++nextFree;
            if (nextFree > limit && width < kMaxWidth) {
                ++width;
                limit = (1u << width) - 1;
            }
        }
        previous = int32_t(incoming);
    }
}

// The picture file through the runtime's file calls.
class FileSource : public PictureSource {
public:
    explicit FileSource(platform::DosFile& f) : file_(f) {}
    uint32_t read(uint8_t* destination, uint32_t count) override {
        uint32_t got = 0;
        if (platform::pc().dos.blockRead(file_, destination, count, &got) != platform::io_result::kOk) return 0;
        return got;
    }

private:
    platform::DosFile& file_;
};

void warn(std::string_view fileName, const std::string& what) {
    std::fprintf(stderr, "warning: picture file %.*s %s\n", int(fileName.size()), fileName.data(), what.c_str());
}

}  // namespace

PictureReport decodePictureData(PictureSource& source, uint8_t* pixels, Palette& palette) {
    PictureReport report;
    PixelWriter out(pixels);
    if (!readHeader(source, palette)) {
        report.result = PictureResult::EndedEarly;
        return report;
    }
    CodeReader codes(source);
    auto table = std::make_unique<LzwTable>();
    report.result = decodeCodes(codes, out, *table);
    report.pixels = out.count();
    return report;
}

void decodePicture(std::string_view fileName, platform::FarPtr& destination, uint32_t startOffset) {
    auto& m = platform::pc();
    if (destination.isNull()) destination = m.heap.allocate(kPictureSize);
    if (destination.isNull()) {
        warn(fileName, "cannot be shown: no memory for its pixels");
        return;
    }
    uint8_t* pixels = m.heap.host(destination);
    Palette& palette = sharedPalette();
    platform::DosFile file;
    bool opened = fileName.size() <= kMaxPictureNameLength && m.dos.reset(file, fileName) == platform::io_result::kOk;
    if (!opened) {
        std::memset(pixels, 0, kPictureSize);
        palette.fill(0);
        warn(fileName, "cannot be opened; showing black");
        return;
    }
    PictureReport report;
    if (m.dos.seekTo(file, startOffset + 13) == platform::io_result::kOk) {
        FileSource source(file);
        report = decodePictureData(source, pixels, palette);
    } else {
        report.result = PictureResult::EndedEarly;
        palette.fill(0);
    }
    m.dos.closeFile(file);
    if (report.pixels < kPictureSize) std::memset(pixels + report.pixels, 0, kPictureSize - report.pixels);
    std::string count = std::to_string(std::min(report.pixels, kPictureSize)) + " of 64000 pixels";
    if (report.result == PictureResult::EndedEarly) warn(fileName, "ends early (" + count + "); the rest is black");
    else if (report.result == PictureResult::Damaged) warn(fileName, "is damaged (" + count + "); the rest is black");
    else if (report.pixels < kPictureSize) warn(fileName, "holds " + count + "; the rest is black");
}

}  // namespace display
