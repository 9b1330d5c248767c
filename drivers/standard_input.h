// Standard input as DOS sees it: the keyboard (the console device), or a file or pipe the
// program's input was redirected from, which is read a byte at a time.
#pragma once

namespace drivers {

// True when standard input is the console's keyboard (DOS device information, interrupt 21h
// function 4400h).
bool inputIsKeyboard();
// The next byte of redirected standard input (interrupt 21h function 3Fh); -1 at its end.
int readInputByte();

}  // namespace drivers
