// The real-time backend without a window: the machine's clock is the host's clock, keys come
// from the terminal, the text screen is the terminal, and the sound card plays through the
// audio device, whose thread pulls the card (and so delivers the card's interrupt). Without an
// audio device the card plays silently, in step with the clock.
#pragma once

#include "platform/hosts/terminal/audio_device.h"
#include "platform/hosts/terminal/terminal.h"
#include "platform/machine/host.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace platform {

class TerminalHost : public Host {
public:
    TerminalHost();
    ~TerminalHost() override;

    void attach(Machine& machine) override { machine_ = &machine; }
    bool realTime() const override { return true; }
    int64_t clock() override;
    void sleepFor(int64_t nanos) override;
    void pollEvents() override;
    // A standard input that is not a terminal (a pipe, a file, or none) is the program's to read.
    bool inputIsKeyboard() const override { return inputIsTerminal_; }
    long readInput(void* destination, size_t count, int64_t waitNanos) override;
    void idleForKey() override;
    void refresh(int64_t) override {}
    void videoModeSet(uint8_t) override {}
    OutputsEnd programEnded(int exitCode) override;
    // Standard output that cannot be written ends the run (exit code 1).
    void textCleared() override;
    void textWritten(char c, uint8_t attribute) override;
    bool attachSound(SoundSource& source) override;
    void detachSound() override { audio_.close(); }

protected:
    // The sound card found no audio device to play on (`why`): by default a line on standard
    // error.
    virtual void noAudioDevice(const std::string& why);
    // True when the host's input is due to be read again (a few times a millisecond at most).
    bool pollDue();
    // Reads the terminal's keys into the machine's keyboard buffer.
    void pollTerminal();
    // Throws HostStop at the first write to standard output that failed.
    void checkOutput();
    std::string outputFailure() const;

    Machine* machine_ = nullptr;
    Terminal terminal_;

private:
    std::chrono::steady_clock::time_point start_;
    int64_t lastPoll_;
    bool outputFailureSaid_ = false;
    bool inputIsTerminal_;
    AudioDevice audio_;
};

}  // namespace platform
