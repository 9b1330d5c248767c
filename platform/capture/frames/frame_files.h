// The headless host's --frames folder: a palettised 8-bit PNG (with its PLTE) for every display
// refresh, encoded on worker threads while the machine runs on. A refresh that shows the same
// picture as the one before is not encoded again: its file gets the same bytes. Each file is
// written under a temporary name and renamed when complete, so a frame file is whole or absent.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {

// A PNG of width x height palette indices with `colours` entries of 8-bit RGB, in memory.
// Empty on failure.
std::vector<uint8_t> encodePalettedPng(const uint8_t* indices, int width, int height, const uint8_t* palette,
                                       int colours);

class FrameFiles {
public:
    explicit FrameFiles(std::filesystem::path folder, unsigned workers = 0);  // 0: from the processor count
    ~FrameFiles();
    FrameFiles(const FrameFiles&) = delete;
    FrameFiles& operator=(const FrameFiles&) = delete;

    // Queues frame `number`; waits while many frames are queued. Returns the first error that
    // a worker met (the frame is then not queued), else empty.
    std::string add(uint64_t number, const uint8_t* indices, int width, int height, const uint8_t* palette,
                    int colours);
    // Waits until every queued frame is written; the first error, else empty.
    std::string finish();
    // Gives up: drops the frames still queued, waits for those being written, and removes any
    // written after the first one missing, so that the folder holds frames 0 to N-1 complete.
    // Returns N.
    uint64_t abandon();

    // Pictures encoded so far (a repeated picture counts once).
    uint64_t encodedPictures() const { return encoded_.load(); }

private:
    struct Picture;
    struct Job {
        uint64_t number;
        std::shared_ptr<Picture> picture;
    };
    void work();
    std::filesystem::path fileFor(uint64_t number) const;

    std::filesystem::path folder_;
    std::vector<std::thread> workers_;
    std::mutex lock_;
    std::condition_variable wake_, room_;
    std::deque<Job> queue_;
    size_t busy_ = 0;
    bool stopping_ = false;
    std::string error_;
    std::vector<bool> written_;  // by frame number: the file is in place
    std::shared_ptr<Picture> last_;
    std::atomic<uint64_t> encoded_{0};
};

}  // namespace platform
