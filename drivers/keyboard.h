// The keyboard through the BIOS (interrupt 16h): whether a key waits, and reading it as a
// character, an extended key (no character) read as 0 and then its scan code.
#pragma once

namespace drivers {

bool keyWaiting();
// Waits for a key when none is buffered.
char readKey();

}  // namespace drivers
