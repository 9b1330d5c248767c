// Standard output's failures kept until the end: a write that fails (a full disk, /dev/full, a
// closed pipe) is reported once, with the system's reason, and fails the run.
#pragma once

namespace modplay {

// Flushes standard output (stdio's and iostream's); the first failure's reason is kept.
void flushStandardOutput();
// After a last flush: the reason (an errno value) standard output could not be written, or 0.
int standardOutputFailure();

}  // namespace modplay
