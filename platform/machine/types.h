// Basic x86 real-mode types shared by the virtual PC and the code that runs on it.
#pragma once

#include <cstdint>

namespace platform {

// A real-mode far address. The linear address is segment * 16 + offset.
struct FarPtr {
    uint16_t offset = 0;
    uint16_t segment = 0;

    constexpr uint32_t linear() const { return (uint32_t(segment) << 4) + offset; }
    constexpr bool isNull() const { return offset == 0 && segment == 0; }
    constexpr uint32_t packed() const { return (uint32_t(segment) << 16) | offset; }
    static constexpr FarPtr fromPacked(uint32_t v) { return {uint16_t(v & 0xFFFF), uint16_t(v >> 16)}; }
    friend constexpr bool operator==(FarPtr, FarPtr) = default;
};

// The register file as software interrupts and far calls see it. 32-bit general registers,
// with the 16- and 8-bit views the services use.
struct Regs {
    uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0, esi = 0, edi = 0;
    uint16_t ds = 0, es = 0;
    bool carry = false;
    bool zero = false;

    uint16_t ax() const { return uint16_t(eax); }
    uint16_t bx() const { return uint16_t(ebx); }
    uint16_t cx() const { return uint16_t(ecx); }
    uint16_t dx() const { return uint16_t(edx); }
    uint16_t si() const { return uint16_t(esi); }
    uint16_t di() const { return uint16_t(edi); }
    uint8_t al() const { return uint8_t(eax); }
    uint8_t ah() const { return uint8_t(eax >> 8); }
    uint8_t bl() const { return uint8_t(ebx); }
    uint8_t bh() const { return uint8_t(ebx >> 8); }
    uint8_t cl() const { return uint8_t(ecx); }
    uint8_t ch() const { return uint8_t(ecx >> 8); }
    uint8_t dl() const { return uint8_t(edx); }
    uint8_t dh() const { return uint8_t(edx >> 8); }

    static void set16(uint32_t& r, uint16_t v) { r = (r & 0xFFFF0000u) | v; }
    static void setLo(uint32_t& r, uint8_t v) { r = (r & 0xFFFFFF00u) | v; }
    static void setHi(uint32_t& r, uint8_t v) { r = (r & 0xFFFF00FFu) | (uint32_t(v) << 8); }
    void setAx(uint16_t v) { set16(eax, v); }
    void setBx(uint16_t v) { set16(ebx, v); }
    void setCx(uint16_t v) { set16(ecx, v); }
    void setDx(uint16_t v) { set16(edx, v); }
    void setSi(uint16_t v) { set16(esi, v); }
    void setDi(uint16_t v) { set16(edi, v); }
    void setAl(uint8_t v) { setLo(eax, v); }
    void setAh(uint8_t v) { setHi(eax, v); }
    void setBl(uint8_t v) { setLo(ebx, v); }
    void setBh(uint8_t v) { setHi(ebx, v); }
    void setCl(uint8_t v) { setLo(ecx, v); }
    void setCh(uint8_t v) { setHi(ecx, v); }
    void setDl(uint8_t v) { setLo(edx, v); }
    void setDh(uint8_t v) { setHi(edx, v); }
};

}  // namespace platform
