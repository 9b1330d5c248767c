// The screen, colour table, keyboard, timing and text operations that the intro driver and
// every scene share: the whole contract between the show and the display hardware.
#pragma once

#include "platform/machine/types.h"

#include <cstdint>
#include <string_view>

namespace display {

inline constexpr int kScreenWidth = 320, kScreenHeight = 200;
inline constexpr uint32_t kFrameBufferSize = 64000;

// The BIOS video modes the show uses.
inline constexpr uint8_t kTextMode = 0x03;      // 80x25 colour text
inline constexpr uint8_t kGraphicsMode = 0x13;  // 320x200, 256 colours

void setVideoMode(uint8_t mode);
void setPaletteEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);
void loadPalette(const uint8_t* palette);  // 768 bytes
void setColourThroughBios(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);
void waitForVerticalRetrace();
// Copies the 64000 bytes to the screen. The copy is paced to the display's refresh: it
// returns when the frame has been shown.
void presentFrameBuffer(const uint8_t* frameBuffer);
bool keyWaiting();
char readKey();
void waitMilliseconds(uint16_t n);
void textColour(uint8_t colour);
void textBackground(uint8_t colour);
void writeText(std::string_view s);
void writeLineEnd();
[[noreturn]] void endProgram();

// The per-frame keyboard rule: a waiting key ends the program at once (the key stays in the
// buffer).
inline void endProgramOnKey() {
    if (keyWaiting()) endProgram();
}

}  // namespace display
