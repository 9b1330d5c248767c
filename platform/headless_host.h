// The deterministic backend: virtual time that only the program's waits advance, keys from a
// script, the display's frames written as PNG files, the sound card's output (played in step
// with virtual time) written as a WAV file, picture and sound together as a video file, and the
// text screen copied to standard output. Frames of the text screen are drawn as the VGA shows it.
// The same options give the same bytes on every run.
#pragma once

#include "platform/frame_files.h"
#include "platform/host.h"
#include "platform/key_script.h"
#include "platform/screen_picture.h"
#include "platform/scripted_keys.h"
#include "platform/timeline.h"
#include "platform/video_writer.h"
#include "platform/wav_file.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class HeadlessHost : public Host {
public:
    struct Options {
        std::vector<ScriptedKey> keys;
        std::filesystem::path framesDir;  // empty: no frames
        std::filesystem::path wavFile;    // empty: no sound file
        // Takes the card's output instead of the sound file when set.
        std::function<void(const int16_t*, size_t, SoundFormat)> soundSink;
        bool echoText = true;             // copy the text screen to standard output
        // The video file (empty: none); its size and quality. The end of the program stays
        // on screen for videoTailSeconds more.
        VideoSettings video;
        double videoTailSeconds = 3;
        // How long the program runs after the first scripted key (0: unknown). With it, and a
        // video or frames being written, a progress bar goes to standard error if that is a terminal.
        double runSecondsAfterFirstKey = 0;
    };

    explicit HeadlessHost(Options options);
    ~HeadlessHost() override;

    void attach(Machine& machine) override;
    bool realTime() const override { return false; }
    void idleForKey() override;
    void refresh(int64_t when) override;
    void videoModeSet(uint8_t mode) override;
    void programEnded(int exitCode) override;
    int recordingFailure() const override { return endFailure_; }
    void textCleared() override;
    void textWritten(char c, uint8_t attribute) override;
    void soundPlayed(const int16_t* samples, size_t frames, SoundFormat format) override;

    uint64_t framesWritten() const { return frameNumber_; }
    uint64_t soundFramesWritten() const { return wav_.framesWritten(); }
    // Waits for the frame files queued so far; the pictures among them that were encoded.
    uint64_t pngPicturesEncoded();
    const Options& options() const { return options_; }

private:
    void flushSound();
    void writeVideoFrame();  // the picture screen_ took last
    void showProgress(int64_t when, bool done);

    Options options_;
    Machine* machine_ = nullptr;
    ScriptedKeys keys_{options_.keys};
    uint64_t frameNumber_ = 0;
    std::FILE* csv_ = nullptr;
    WavWriter wav_;
    bool graphics_ = false;
    bool atLineStart_ = true;
    uint64_t refreshes_ = 0;
    std::unique_ptr<ScreenPicture> screen_;  // with frames or a video to write
    VideoWriter video_;
    std::unique_ptr<FrameFiles> frameFiles_;
    // Sound handed over at one instant, waiting for the instant to pass: it all ends then.
    std::vector<int16_t> pendingSound_;
    SoundFormat pendingFormat_;
    int64_t pendingEnd_ = 0;
    int endFailure_ = 0;
    bool progress_ = false;
    int64_t progressEnd_ = 0;  // virtual nanoseconds
    int64_t wallStart_ = 0, lastShown_ = 0;  // host clock, for the bar alone
};

}  // namespace platform
