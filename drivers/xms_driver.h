// The program's side of extended memory (the player's samples, the picture store's pictures): the XMS driver found through the multiplex
// interrupt (2Fh, 4300h and 4310h) and called at its entry point with the function in AH,
// the processor's protected-mode bit, flat real mode, and the copy into extended memory.
//
// Flat real mode is the state this program needs for its 32-bit offsets: a segment register
// loaded through a 4 GB descriptor keeps that limit back in real mode. The virtual processor
// does not check segment limits, so the switch here is the sequence of its register steps
// and a flag that the copy and the sample reads honour.
#pragma once

#include "platform/machine/types.h"

#include <cstdint>

namespace drivers {

// True when the driver is installed; its entry point is then kept.
bool xmsDetect();
bool xmsInstalled();

// Each of these clears the error byte first and leaves the driver's code (BL) in it when the
// driver reports failure (AX = 0).
uint16_t xmsLargestFreeKilobytes();      // 08h
uint16_t xmsAllocate(uint16_t kilobytes); // 09h: the handle, 0 when it failed
void xmsFree(uint16_t handle);           // 0Ah
// 0Bh: the move described by the 16-byte request at `request` (length, source handle and
// offset, destination handle and offset; a handle of 0 takes its offset as a real-mode address).
bool xmsMove(platform::FarPtr request);
uint32_t xmsLock(uint16_t handle);       // 0Ch: the linear address, 0 when it failed
void xmsUnlock(uint16_t handle);         // 0Dh
void xmsEnableA20();                     // 05h
uint8_t xmsErrorByte();

// Bit 0 of CR0: the processor runs under a protected-mode or virtual-8086 monitor.
bool processorInProtectedMode();

// The descriptor table of flat real mode: a null descriptor and, at selector 8, a writable
// data segment of 4 GB limit (4 KB granularity, 32-bit).
inline constexpr uint8_t kFlatDescriptors[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0x92, 0xCF, 0xFF};
inline constexpr uint16_t kFlatSelector = 8;

void enterFlatRealMode();
bool flatRealModeActive();

// Copies count bytes from a conventional-memory source to a linear address: 4 bytes at a
// time while at least 4 remain, then byte by byte. Nothing is copied when flat real mode is
// not in force or the destination is not memory; the result is then 1, else 0.
int copyToExtended(platform::FarPtr source, uint32_t destination, uint16_t count);

// Host view of linear memory [address, address + length), or null when it is not all memory
// or flat real mode is not in force.
uint8_t* flatMemory(uint32_t address, uint32_t length);

}  // namespace drivers
