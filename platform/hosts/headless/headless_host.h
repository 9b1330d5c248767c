// The deterministic backend: virtual time that only the program's waits advance, keys from a
// script, the text screen copied to standard output, and the display's refreshes and the sound
// card's output (played in step with virtual time) handed to the recorders the host was given
// (a video, picture files, a sound file) or to a sound sink. The same options give the same
// bytes on every run. Standard output that cannot be written ends the run (exit code 1).
#pragma once

#include "platform/hosts/shared/key_script.h"
#include "platform/hosts/shared/scripted_keys.h"
#include "platform/machine/host.h"
#include "platform/machine/recorder.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class HeadlessHost : public Host {
public:
    struct Options {
        std::vector<ScriptedKey> keys;
        // Takes the card's output as it is played, before the recorders.
        std::function<void(const int16_t*, size_t, SoundFormat)> soundSink;
        bool echoText = true;  // copy the text screen to standard output
        // In the order they are handed refreshes and sound and are finished.
        std::vector<std::shared_ptr<Recorder>> recorders;
    };

    explicit HeadlessHost(Options options);
    ~HeadlessHost() override;

    void attach(Machine& machine) override;
    bool realTime() const override { return false; }
    void idleForKey() override;
    void refresh(int64_t when) override;
    void videoModeSet(uint8_t mode) override;
    // Completes the recorders (or gives them up) and checks standard output.
    OutputsEnd programEnded(int exitCode) override;
    void textCleared() override;
    void textWritten(char c, uint8_t attribute) override;
    void soundPlayed(const int16_t* samples, size_t frames, SoundFormat format) override;

    uint64_t refreshes() const { return refreshes_; }
    const Options& options() const { return options_; }

private:
    // Copies a character of the text screen to standard output; throws HostStop when it cannot
    // be written.
    void echo(char c);
    void noteOutputFailure();

    Options options_;
    Machine* machine_ = nullptr;
    ScriptedKeys keys_{options_.keys};
    bool atLineStart_ = true;
    uint64_t refreshes_ = 0;
    bool outputFailed_ = false;
    std::string outputFailure_;
};

}  // namespace platform
