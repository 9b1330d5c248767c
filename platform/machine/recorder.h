// What a run of the machine in virtual time can be recorded into (a video, picture files, a
// sound file): the host hands every display refresh and every stretch of sound the card
// played to the recorders it was given, and ends them when the program has ended.
#pragma once

#include "platform/machine/host.h"

#include <cstddef>
#include <cstdint>

namespace platform {

class Machine;

class Recorder {
public:
    virtual ~Recorder() = default;

    virtual void attach(Machine& /*machine*/) {}
    virtual void videoModeSet(bool /*graphics*/) {}
    // Display refresh number `refresh` (from 0) has begun at `when`.
    virtual void refresh(int64_t /*when*/, uint64_t /*refresh*/) {}
    // Frames the card has played, in time order, handed over at the machine's time `now`.
    virtual void soundPlayed(const int16_t* /*samples*/, size_t /*frames*/, SoundFormat /*format*/, int64_t /*now*/) {}
    // The program has ended after `refreshes` refreshes: completes the recording, or says on
    // standard error why it could not and returns the exit code for that (0: complete).
    virtual int finish(uint64_t /*refreshes*/) { return 0; }
};

}  // namespace platform
