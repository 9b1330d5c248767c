// The deterministic backend: virtual time that only the program's waits advance, keys from a
// script, the display's frames written as PNG files, the sound card's output (played in step
// with virtual time) written as a WAV file, and the text screen copied to standard output.
// The same options give the same bytes on every run.
#pragma once

#include "platform/host.h"
#include "platform/timeline.h"
#include "platform/wav_file.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace platform {

struct ScriptedKey {
    int64_t when;  // virtual nanoseconds
    uint16_t key;  // BIOS key word
};

// Parses "KEY@SECONDS,KEY@SECONDS,..." (the comma key is named "comma"). Throws std::invalid_argument naming the bad entry.
std::vector<ScriptedKey> parseKeyScript(const std::string& script);

class HeadlessHost : public Host, public EventSource {
public:
    struct Options {
        std::vector<ScriptedKey> keys;
        std::filesystem::path framesDir;  // empty: no frames
        std::filesystem::path wavFile;    // empty: no sound file
        // Takes the card's output instead of the sound file when set.
        std::function<void(const int16_t*, size_t, SoundFormat)> soundSink;
        bool echoText = true;             // copy the text screen to standard output
    };

    explicit HeadlessHost(Options options);
    ~HeadlessHost() override;

    void attach(Machine& machine) override;
    bool realTime() const override { return false; }
    void idleForKey() override;
    void refresh(int64_t when) override;
    void videoModeSet(uint8_t mode) override;
    void programEnded(int exitCode) override;
    void textCleared() override;
    void textWritten(char c, uint8_t attribute) override;
    void soundPlayed(const int16_t* samples, size_t frames, SoundFormat format) override;

    int64_t nextEvent() const override;
    void fire(int64_t when) override;

    uint64_t framesWritten() const { return frameNumber_; }
    uint64_t soundFramesWritten() const { return wav_.framesWritten(); }
    const Options& options() const { return options_; }

private:
    Options options_;
    Machine* machine_ = nullptr;
    size_t nextKey_ = 0;
    uint64_t frameNumber_ = 0;
    std::FILE* csv_ = nullptr;
    WavWriter wav_;
    bool graphics_ = false;
    bool atLineStart_ = true;
};

}  // namespace platform
