// Writes the display and the sound card's output as one video file through libavformat and
// libavcodec: the container and codecs follow the file's extension (.mp4: H.264 and AAC,
// .webm: VP9 and Opus, .mkv: lossless FFV1 in RGB and FLAC).
//
// Pictures come as palette indices with their colour table and are scaled to the video's size
// by nearest neighbour; the stream's sample aspect ratio makes players show them at 4:3 whatever
// the size. Every picture is one frame at the constant frame rate given. Sound carries the time
// at which its last frame was played, so stretches with nothing played become silence and
// picture and sound keep to the one clock.
//
// Pictures are scaled on the caller's thread (a picture equal to the one before is not scaled
// again) and encoded, and the file written, on a thread of the writer's own while the caller runs
// on; an error that thread meets is returned by the next call.
//
// The file is written beside its name under a temporary one (a StagedFile) and renamed when
// complete; a writer that fails or is dropped unfinished removes it. Encoder settings are fixed (thread counts too), so
// the same input gives the same bytes on every run.
#pragma once

#include "platform/machine/host.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct AVFrame;

namespace platform {

struct VideoSettings {
    std::filesystem::path file;
    int width = 1600, height = 1200;
    // Lower is better; -1 takes the codec's default (H.264 CRF 18, VP9 CRF 24). FFV1 ignores it.
    int quality = -1;
    uint32_t frameRate = 70;     // frames per second
    uint32_t soundRate = 44100;  // the card's rate; the stream's unless the codec needs another
};

class VideoWriter {
public:
    VideoWriter();
    ~VideoWriter();
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;

    // Empty on success, else the error. A size must be even and at least 16x16.
    std::string open(const VideoSettings& settings);
    bool isOpen() const;

    // One frame: width x height palette indices, row by row, and 256 colours of 8-bit RGB.
    std::string addFrame(const uint8_t* indices, int width, int height, const uint8_t* palette);
    // Frames the card played, the last of them ending at `endNanos` on the machine's clock.
    std::string addSound(const int16_t* samples, size_t frames, SoundFormat format, int64_t endNanos);
    // Pads the sound with silence to the end of the last frame, writes the rest and renames the
    // file to its name. Empty on success. `stopped`, when given, is asked now and then while
    // the encoders drain: true gives the video up ("interrupted").
    std::string finish(const std::function<bool()>& stopped = {});
    // Gives up: removes the partial file.
    void abandon();

    // The codecs the extension of `file` asks for, or an error naming the extensions known.
    static std::string checkExtension(const std::filesystem::path& file);

private:
    struct State;
    struct Scaler;
    struct FrameFree {
        void operator()(AVFrame* frame) const;
    };
    struct Item {
        bool sound = false;
        std::unique_ptr<AVFrame, FrameFree> picture;  // null: the picture before repeats
        std::vector<int16_t> samples;
        SoundFormat format;
        int64_t endNanos = 0;
    };
    static constexpr size_t kMostQueued = 16;

    // On the encoding thread.
    std::string encodeFrame(AVFrame* picture);
    std::string encodeSound(const int16_t* samples, size_t frames, SoundFormat format, int64_t endNanos);
    void encodeQueued();

    void startEncoding();
    // drain: encode what is queued first, unless `stopped` says to give up (then false).
    bool stopEncoding(bool drain, const std::function<bool()>& stopped = {});
    std::string enqueue(Item item);

    std::unique_ptr<State> s_;  // the encoding thread's while it runs
    std::unique_ptr<Scaler> scaler_;  // the caller's
    std::thread encoder_;
    std::mutex lock_;
    std::condition_variable work_, room_;
    std::deque<Item> queue_;
    bool busy_ = false, stopping_ = false;
    std::string error_;
};

}  // namespace platform
