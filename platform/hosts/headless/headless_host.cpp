#include "platform/hosts/headless/headless_host.h"

#include "platform/machine/machine.h"
#include "platform/machine/program_run.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {

HeadlessHost::HeadlessHost(Options options) : options_(std::move(options)) {}

HeadlessHost::~HeadlessHost() = default;

void HeadlessHost::attach(Machine& machine) {
    machine_ = &machine;
    keys_.attach(machine);
    for (auto& recorder : options_.recorders) recorder->attach(machine);
}

void HeadlessHost::idleForKey() { keys_.advanceToNext("--keys"); }

void HeadlessHost::refresh(int64_t when) {
    const uint64_t refresh = refreshes_++;
    for (auto& recorder : options_.recorders) recorder->refresh(when, refresh);
}

void HeadlessHost::videoModeSet(uint8_t mode) {
    for (auto& recorder : options_.recorders) recorder->videoModeSet(mode == video_mode::kGraphics);
}

void HeadlessHost::soundPlayed(const int16_t* samples, size_t frames, SoundFormat format) {
    if (options_.soundSink) options_.soundSink(samples, frames, format);
    for (auto& recorder : options_.recorders) recorder->soundPlayed(samples, frames, format, machine_->now());
}

OutputsEnd HeadlessHost::programEnded(int exitCode) {
    OutputsEnd end;
    if (exitCode == 0 && options_.echoText && !outputFailed_ && std::fflush(stdout) != 0) noteOutputFailure();
    if (exitCode == 0 && outputFailed_) end.failure = outputFailure_;
    // Completed in order while all goes well; from the first failure or signal on, given up.
    for (auto& recorder : options_.recorders) {
        if (exitCode == 0 && end.failure.empty() && signalExitCode() == 0) {
            // A recording that cannot be completed has given itself up.
            end.failure = recorder->finish(refreshes_);
            continue;
        }
        std::string kept = recorder->abandon();
        if (!kept.empty()) end.kept += (end.kept.empty() ? "" : "; ") + kept;
    }
    return end;
}

void HeadlessHost::noteOutputFailure() {
    outputFailed_ = true;
    outputFailure_ = "cannot write standard output: " + std::string(std::strerror(errno));
}

void HeadlessHost::echo(char c) {
    if (!options_.echoText || outputFailed_) return;
    std::fputc(c, stdout);
    atLineStart_ = c == '\n';
    // Line by line, so that a standard output that cannot be written ends the run at its
    // first line rather than after a whole recording.
    if (c == '\n' && std::fflush(stdout) != 0) {
        noteOutputFailure();
        throw HostStop(outputFailure_, 1);
    }
}

void HeadlessHost::textCleared() {
    if (!atLineStart_) echo('\n');
    atLineStart_ = true;
}

void HeadlessHost::textWritten(char c, uint8_t) {
    if (c != '\r') echo(c);
}

}  // namespace platform
