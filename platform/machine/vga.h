// The VGA adapter: 256 KB of video memory as four planes, the CPU's window at A000:0000, the
// sequencer, graphics controller and CRT controller registers behind their index and data
// ports, the DAC colour table, input status 1 with a 70 Hz frame clock, and the scan-out of
// the visible 320x200 picture through the DAC.
//
// Modelled for the 256-colour modes: chain-4 and unchained (planar) CPU addressing, the map
// mask, write modes 0 and 1 with the latches loaded by every read, read map select, start
// address latched at the retrace, double-word, word and byte CRT addressing.
// Not modelled: the attribute controller, write modes 2 and 3, set/reset, data rotate, bit
// mask, colour compare, odd/even addressing, text-mode character generation (the text screen
// is its own model), split screen, smooth scrolling, the DAC's read-back and pixel mask.
#pragma once

#include "platform/machine/port_bus.h"
#include "platform/machine/timeline.h"
#include "platform/machine/zeroed_bytes.h"

#include <array>
#include <cstdint>
#include <functional>

namespace platform {

// The DAC: 256 colours of 6-bit red, green and blue, written through 0x3C8/0x3C9.
class VgaDac {
public:
    void setWriteIndex(uint8_t index) {
        writeIndex_ = index;
        component_ = 0;
    }
    void writeData(uint8_t value);
    void loadDefaultPalette();
    void setEntry(uint8_t index, uint8_t r, uint8_t g, uint8_t b);
    const std::array<uint8_t, 768>& colours() const { return colours_; }

private:
    std::array<uint8_t, 768> colours_{};
    uint8_t writeIndex_ = 0;
    uint8_t component_ = 0;
};

// A DAC component (6 bits) as an 8-bit colour value, 63 as 255.
inline uint8_t dacTo8Bit(uint8_t c) { return uint8_t((c & 0x3F) * 255 / 63); }

// The BIOS video mode numbers the machine models (interrupt 0x10, functions 0x00 and 0x0F).
namespace video_mode {
inline constexpr uint8_t kText = 0x03;      // 80x25 colour text
inline constexpr uint8_t kGraphics = 0x13;  // 320x200, 256 colours
}  // namespace video_mode

// The colour table a mode set to video_mode::kGraphics loads, built from its known structure.
std::array<uint8_t, 768> vgaDefaultPalette();

class Vga : public PortDevice, public EventSource {
public:
    static constexpr uint32_t kPlaneSize = 65536;
    static constexpr int kWidth = 320, kHeight = 200;
    static constexpr uint64_t kRefreshHz = 70;
    static constexpr int64_t kRetraceNanos = 64'000;  // two scan lines of the 31.5 kHz timing

    using RefreshHook = std::function<void(int64_t when)>;
    Vga(Timeline& timeline, RefreshHook onRefresh);

    uint8_t portRead(uint16_t port) override;
    void portWrite(uint16_t port, uint8_t value) override;

    // The period of the frame clock; a retrace starts at each multiple of it.
    int64_t nextEvent() const override { return nextRefresh_; }
    void fire(int64_t when) override;
    bool inRetrace(int64_t now) const;
    int64_t nextStatusChange(uint16_t port) const override;
    int64_t nextRetraceStart(int64_t now) const;

    // BIOS mode set: video_mode::kGraphics sets every register of the 320x200 256-colour
    // mode, clears video memory and loads the default colour table; another mode (text,
    // video_mode::kText) leaves graphics (text is its own model).
    void setMode(uint8_t mode);
    bool graphicsMode() const { return graphics_; }

    // The CPU's view of the 64 KB window at A000:0000.
    uint8_t read(uint16_t offset);
    void write(uint16_t offset, uint8_t value);
    void writeBlock(uint16_t offset, const uint8_t* data, uint32_t length);

    // The picture on screen now, as 64000 palette indices, row by row.
    void scanOut(uint8_t* pixels) const;

    VgaDac& dac() { return dac_; }
    const VgaDac& dac() const { return dac_; }
    uint8_t plane(int p, uint32_t offset) const { return planes_[p][offset & (kPlaneSize - 1)]; }
    uint8_t sequencer(int index) const { return seq_[index]; }
    uint8_t graphicsController(int index) const { return gc_[index]; }
    uint8_t crtController(int index) const { return crtc_[index]; }
    uint16_t displayedStart() const { return latchedStart_; }

private:
    bool chain4() const { return seq_[kSeqMemoryMode] & 0x08; }
    uint8_t mapMask() const { return seq_[kSeqMapMask] & 0x0F; }
    uint8_t writeMode() const { return gc_[kGcMode] & 0x03; }

    static constexpr int kSeqMapMask = 2, kSeqMemoryMode = 4;
    static constexpr int kGcReadMapSelect = 4, kGcMode = 5;
    static constexpr int kCrtcStartHigh = 0x0C, kCrtcStartLow = 0x0D, kCrtcOffset = 0x13;
    static constexpr int kCrtcUnderline = 0x14, kCrtcModeControl = 0x17;

    Timeline& timeline_;
    RefreshHook onRefresh_;
    // The four planes one after another, zero pages until written; a mode set clears them
    // only when something has been written since the last clear.
    ZeroedBytes videoMemory_;
    std::array<uint8_t*, 4> planes_{};
    bool planesWritten_ = false;
    std::array<uint8_t, 4> latches_{};
    std::array<uint8_t, 8> seq_{};
    std::array<uint8_t, 16> gc_{};
    std::array<uint8_t, 32> crtc_{};
    uint8_t seqIndex_ = 0, gcIndex_ = 0, crtcIndex_ = 0;
    uint16_t latchedStart_ = 0;
    bool graphics_ = false;
    uint64_t refreshCount_ = 1;
    // The time of edge refreshCount_, worked out once an edge rather than at every step of the
    // event loop.
    int64_t nextRefresh_ = periodicTime(0, 1, kNanosPerSecond, kRefreshHz);
    VgaDac dac_;
};

}  // namespace platform
