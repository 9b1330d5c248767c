// A song rendered to a sound file (WAV or FLAC) as other players render it: from the frame
// where its first row begins to sound (or the row a seek put it at) to the frame where it
// ends. The card's own lead-in (the cleared buffer it plays before the first mixed half) and
// the silent ticks before the first row are left out, and so is the silence the card goes on
// playing after the end.
#pragma once

#include "platform/capture/common/output_file.h"
#include "platform/capture/sound/sound_encoder.h"
#include "platform/machine/host.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace modplay {

class SongRender {
public:
    // Empty string on success, else why the target cannot be written ("-": standard output).
    // An existing file is replaced only with `overwrite`, and only by a complete render.
    // `rate`: the file's rate, the card's output resampled to it (0: the card's own rate).
    std::string open(const std::string& target, bool overwrite, platform::SoundFileFormat format, uint32_t rate = 0);
    const std::string& targetName() const { return output_.name(); }
    // At most this many seconds from the first row on (0: no bound).
    void limitSeconds(double seconds) { seconds_ = seconds; }
    // A stream that states its length in its header (WAV) is told it before it starts.
    bool wantsLength() const {
        return !output_.seekable() &&
               (format_ == platform::SoundFileFormat::Wav || format_ == platform::SoundFileFormat::WavFloat);
    }
    // The file's tags (title, tracker, module), before the first frame.
    void setTags(const platform::SoundTags& tags) {
        if (encoder_) encoder_->setTags(tags);
    }
    void declareSeconds(double seconds) { declaredSeconds_ = seconds; }

    // The card's output as it plays, from the start of its output on. Runs on the machine,
    // which has mixed every frame before the card plays it.
    void played(const int16_t* samples, size_t frames, platform::SoundFormat format);
    // Another song follows in the same file (the next subsong, on a machine of its own).
    void startNextSong() {
        cardFrames_ = 0;
        checkedAt_ = 0;
        complete_ = false;
    }
    // The song's end (or the time bound) has been written.
    bool complete() const { return complete_; }
    // A write has failed (a full disk, say) or the file has been removed: it cannot be
    // complete, and finish() says why.
    bool failed() const { return removed_ || (encoder_ && encoder_->failed()); }
    // The song did not end and the render was stopped at the default bound (a note for the
    // user once the file is in place).
    void stoppedAtBound() { stoppedAtBound_ = true; }
    bool wasStoppedAtBound() const { return stoppedAtBound_; }

    // Ends the file; with `keep` false (the song did not play) nothing is left of it. Empty
    // string when a complete file is in place.
    std::string finish(bool keep);
    uint64_t framesWritten() const { return encoder_ ? encoder_->framesWritten() : 0; }

private:
    platform::OutputFile output_;
    std::unique_ptr<platform::SoundEncoder> encoder_;
    uint32_t mislabelledRate_ = 0;  // the card's rate when it differed from the mixing rate
    double seconds_ = 0;
    double declaredSeconds_ = 0;
    platform::SoundFileFormat format_ = platform::SoundFileFormat::Wav;
    uint64_t cardFrames_ = 0;  // frames the card has played since the start
    uint64_t checkedAt_ = 0;   // cardFrames_ when the file was last seen in its place
    bool complete_ = false;
    bool removed_ = false;
    bool stoppedAtBound_ = false;
};

}  // namespace modplay
