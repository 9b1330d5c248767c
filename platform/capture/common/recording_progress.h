// A progress bar on standard error for a recording whose end is known in advance (the show's
// video or frames): the part done, the time taken and the time left, at most four times a
// second. Shown only when standard error is a terminal. As a recorder it follows the run's
// refreshes and, finished after the others, shows 100 % unless one of them failed; given up,
// it ends its line so that the message that follows starts a line of its own.
#pragma once

#include "platform/machine/recorder.h"

#include <cstdint>

namespace platform {

class RecordingProgress : public Recorder {
public:
    // `endNanos`: the machine's time at which the recording will be complete.
    explicit RecordingProgress(int64_t endNanos);

    bool shown() const { return shown_; }
    // The recording has reached the machine's time `when`.
    void update(int64_t when);
    // The bar at 100 % and the line ended.
    void done();
    // Ends the bar's line before a message of failure, so that the message starts a line of
    // its own; the bar is not shown again.
    void breakLine();

    void refresh(int64_t when, uint64_t) override { update(when); }
    std::string finish(uint64_t) override;
    std::string abandon() override;

private:
    void show(double part, bool done);

    bool shown_ = false;
    bool lineOpen_ = false;
    bool broken_ = false;
    int64_t end_ = 0;
    int64_t wallStart_ = 0, lastShown_ = 0;  // host clock, for the bar alone
};

}  // namespace platform
