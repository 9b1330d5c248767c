#include "programs/modplay/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <iostream>

namespace modplay {

namespace {

int firstFailure = 0;

}  // namespace

void flushStandardOutput() {
    // A write that failed just before (a full buffer written out by printf) left its reason.
    if (firstFailure == 0 && (std::ferror(stdout) || std::cout.fail()) && errno != 0) firstFailure = errno;
    errno = 0;
    std::cout.flush();
    const bool failed = std::fflush(stdout) != 0 || std::cout.fail();
    if (failed && firstFailure == 0) firstFailure = errno ? errno : EIO;
}

int standardOutputFailure() {
    flushStandardOutput();
    if (firstFailure == 0 && std::ferror(stdout)) firstFailure = EIO;
    return firstFailure;
}

}  // namespace modplay
