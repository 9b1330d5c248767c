#include "programs/modplay/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <iostream>

namespace modplay {

namespace {

int firstFailure = 0;

}  // namespace

void flushStandardOutput() {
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
