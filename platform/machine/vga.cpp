#include "platform/machine/vga.h"

#include <cstring>

namespace platform {

namespace {
constexpr uint16_t kSeqIndex = 0x3C4, kSeqData = 0x3C5;
constexpr uint16_t kDacWriteIndex = 0x3C8, kDacData = 0x3C9;
constexpr uint16_t kGcIndex = 0x3CE, kGcData = 0x3CF;
constexpr uint16_t kCrtcIndex = 0x3D4, kCrtcData = 0x3D5;
constexpr uint16_t kInputStatus1 = 0x3DA;
constexpr uint8_t kStatusDisplayDisabled = 0x01, kStatusVerticalRetrace = 0x08;
constexpr uint8_t kUnderlineDoubleWord = 0x40, kModeControlByte = 0x40;
}  // namespace

Vga::Vga(Timeline& timeline, RefreshHook onRefresh) : timeline_(timeline), onRefresh_(std::move(onRefresh)) {
    videoMemory_.assign(planes_.size() * kPlaneSize);
    for (size_t p = 0; p < planes_.size(); ++p) planes_[p] = videoMemory_.data() + p * kPlaneSize;
    setMode(video_mode::kText);
}

uint8_t Vga::portRead(uint16_t port) {
    switch (port) {
    case kSeqIndex: return seqIndex_;
    case kSeqData: return seq_[seqIndex_ & 7];
    case kGcIndex: return gcIndex_;
    case kGcData: return gc_[gcIndex_ & 15];
    case kCrtcIndex: return crtcIndex_;
    case kCrtcData: return crtc_[crtcIndex_ & 31];
    case kInputStatus1:
        return inRetrace(timeline_.now()) ? uint8_t(kStatusVerticalRetrace | kStatusDisplayDisabled) : 0;
    default: return 0xFF;
    }
}

void Vga::portWrite(uint16_t port, uint8_t value) {
    switch (port) {
    case kSeqIndex: seqIndex_ = value; break;
    case kSeqData: seq_[seqIndex_ & 7] = value; break;
    case kGcIndex: gcIndex_ = value; break;
    case kGcData: gc_[gcIndex_ & 15] = value; break;
    case kCrtcIndex: crtcIndex_ = value; break;
    case kCrtcData: crtc_[crtcIndex_ & 31] = value; break;
    case kDacWriteIndex: dac_.setWriteIndex(value); break;
    case kDacData: dac_.writeData(value); break;
    default: break;
    }
}

// The index of the last frame-clock edge at or before `now` (the edges' times are rounded
// down to whole nanoseconds, so the quotient alone can be one off).
static uint64_t frameIndex(int64_t now) {
    uint64_t n = uint64_t((unsigned __int128)now * Vga::kRefreshHz / kNanosPerSecond);
    while (periodicTime(0, n + 1, kNanosPerSecond, Vga::kRefreshHz) <= now) ++n;
    while (n > 0 && periodicTime(0, n, kNanosPerSecond, Vga::kRefreshHz) > now) --n;
    return n;
}

int64_t Vga::nextRetraceStart(int64_t now) const {
    return periodicTime(0, frameIndex(now) + 1, kNanosPerSecond, kRefreshHz);
}

int64_t Vga::nextStatusChange(uint16_t port) const {
    if (port != kInputStatus1) return -1;
    int64_t now = timeline_.now();
    int64_t frameStart = periodicTime(0, frameIndex(now), kNanosPerSecond, kRefreshHz);
    return inRetrace(now) ? frameStart + kRetraceNanos : nextRetraceStart(now);
}

bool Vga::inRetrace(int64_t now) const {
    return now - periodicTime(0, frameIndex(now), kNanosPerSecond, kRefreshHz) < kRetraceNanos;
}

// A refresh ends and the retrace begins: the CRT controller takes the start address for the
// next frame, and the frame just shown is what the display holds.
void Vga::fire(int64_t when) {
    ++refreshCount_;
    nextRefresh_ = periodicTime(0, refreshCount_, kNanosPerSecond, kRefreshHz);
    latchedStart_ = uint16_t((crtc_[kCrtcStartHigh] << 8) | crtc_[kCrtcStartLow]);
    if (onRefresh_) onRefresh_(when);
}

void Vga::setMode(uint8_t mode) {
    seq_ = {0x03, 0x01, 0x0F, 0x00, 0x0E};
    gc_ = {};
    gc_[kGcMode] = 0x40;
    gc_[6] = 0x05;
    gc_[7] = 0x0F;
    gc_[8] = 0xFF;
    crtc_ = {};
    crtc_[kCrtcOffset] = 0x28;
    crtc_[kCrtcUnderline] = kUnderlineDoubleWord;
    crtc_[kCrtcModeControl] = 0xA3;
    latchedStart_ = 0;
    latches_ = {};
    if (planesWritten_) std::memset(videoMemory_.data(), 0, videoMemory_.size());
    planesWritten_ = false;
    graphics_ = (mode == video_mode::kGraphics);
    if (graphics_) {
        dac_.loadDefaultPalette();
    } else {
        seq_[kSeqMemoryMode] = 0x02;
        gc_[kGcMode] = 0x10;
        crtc_[kCrtcUnderline] = 0x1F;
    }
}

uint8_t Vga::read(uint16_t offset) {
    if (chain4()) {
        uint32_t a = offset & ~3u;
        for (int p = 0; p < 4; ++p) latches_[p] = planes_[p][a];
        return planes_[offset & 3][a];
    }
    for (int p = 0; p < 4; ++p) latches_[p] = planes_[p][offset];
    return planes_[gc_[kGcReadMapSelect] & 3][offset];
}

void Vga::write(uint16_t offset, uint8_t value) {
    planesWritten_ = true;
    if (chain4()) {
        int p = offset & 3;
        if (mapMask() & (1 << p)) planes_[p][offset & ~3u] = value;
        return;
    }
    uint8_t mask = mapMask();
    bool latched = writeMode() == 1;
    for (int p = 0; p < 4; ++p)
        if (mask & (1 << p)) planes_[p][offset] = latched ? latches_[p] : value;
}

void Vga::writeBlock(uint16_t offset, const uint8_t* data, uint32_t length) {
    planesWritten_ = true;
    if (chain4() && mapMask() == 0x0F) {
        for (uint32_t i = 0; i < length; ++i) {
            uint16_t a = uint16_t(offset + i);
            planes_[a & 3][a & ~3u] = data[i];
        }
        return;
    }
    for (uint32_t i = 0; i < length; ++i) write(uint16_t(offset + i), data[i]);
}

// Each character clock fetches one byte from each of the four planes, giving four pixels.
// Double-word addressing shifts the memory address left by 2, word addressing by 1.
void Vga::scanOut(uint8_t* pixels) const {
    int shift = (crtc_[kCrtcUnderline] & kUnderlineDoubleWord) ? 2 : (crtc_[kCrtcModeControl] & kModeControlByte) ? 0 : 1;
    uint32_t rowStep = uint32_t(crtc_[kCrtcOffset]) * 2;
    for (int y = 0; y < kHeight; ++y) {
        uint32_t rowStart = latchedStart_ + uint32_t(y) * rowStep;
        uint8_t* out = pixels + y * kWidth;
        for (int c = 0; c < kWidth / 4; ++c) {
            uint32_t address = ((rowStart + uint32_t(c)) << shift) & (kPlaneSize - 1);
            for (int p = 0; p < 4; ++p) out[c * 4 + p] = planes_[p][address];
        }
    }
}

}  // namespace platform
