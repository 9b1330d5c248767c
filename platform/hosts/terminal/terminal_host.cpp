#include "platform/hosts/terminal/terminal_host.h"

#include "platform/machine/machine.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <unistd.h>
#include <thread>

namespace platform {

namespace {

constexpr int64_t kPollIntervalNanos = 4'000'000;

}  // namespace

TerminalHost::TerminalHost()
    : start_(std::chrono::steady_clock::now()), lastPoll_(-kPollIntervalNanos), inputIsTerminal_(isatty(STDIN_FILENO)) {}

TerminalHost::~TerminalHost() {
    audio_.close();
    terminal_.restore();
}

int64_t TerminalHost::clock() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_).count();
}

void TerminalHost::sleepFor(int64_t nanos) {
    if (nanos > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(nanos));
}

bool TerminalHost::pollDue() {
    const int64_t now = clock();
    if (now - lastPoll_ < kPollIntervalNanos) return false;
    lastPoll_ = now;
    return true;
}

void TerminalHost::pollTerminal() {
    for (uint16_t key : terminal_.pollKeys()) machine_->keyboard.push(key);
}

void TerminalHost::pollEvents() {
    if (pollDue()) pollTerminal();
}

long TerminalHost::readInput(void* destination, size_t count, int64_t waitNanos) {
    struct pollfd in {STDIN_FILENO, POLLIN, 0};
    const int ready = ::poll(&in, 1, int(waitNanos / 1'000'000));
    if (ready == 0 || (ready < 0 && errno == EINTR)) return -1;
    if (ready < 0 || (in.revents & POLLNVAL)) return 0;  // no input at all: as at its end
    const ssize_t n = ::read(STDIN_FILENO, destination, count);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return -1;
    return n < 0 ? 0 : long(n);
}

void TerminalHost::idleForKey() {
    lastPoll_ = -kPollIntervalNanos;
    pollEvents();
    sleepFor(kPollIntervalNanos);
}

bool TerminalHost::attachSound(SoundSource& source) {
    std::string error = audio_.open(source);
    if (error.empty()) return true;
    noAudioDevice(error);
    return false;
}

void TerminalHost::noAudioDevice(const std::string& why) {
    std::fprintf(stderr, "no audio device (%s): the sound card plays silently\n", why.c_str());
}

std::string TerminalHost::outputFailure() const {
    return "cannot write standard output: " + std::string(std::strerror(terminal_.outputError()));
}

void TerminalHost::checkOutput() {
    if (terminal_.outputError() == 0 || outputFailureSaid_) return;
    outputFailureSaid_ = true;
    throw HostStop(outputFailure(), 1);
}

void TerminalHost::textCleared() {
    terminal_.clear();
    checkOutput();
}

void TerminalHost::textWritten(char c, uint8_t attribute) {
    terminal_.write(c, attribute);
    checkOutput();
}

OutputsEnd TerminalHost::programEnded(int exitCode) {
    terminal_.restore();
    OutputsEnd end;
    if (exitCode == 0 && terminal_.outputError() != 0 && !outputFailureSaid_) end.failure = outputFailure();
    return end;
}

}  // namespace platform
