// The show's scenes: each an entry procedure without arguments or result that takes its own
// buffers, tables and timer, and ends the program when a key is pressed.
#pragma once

namespace scenes {

void lissajousSquares();
void lissajousDots();
void sineFire();
void blurredSwirlsAndSquares();
void tumblingDotCube();
void shadedCube();
void juliaFractal();
void lineTrails();
void texturedCube();
void starfieldWithText();

// Shows the picture of store slot 1, 2 or 3 with the rotating, zooming camera.
void pictureRotozoom(int slot);

}  // namespace scenes
