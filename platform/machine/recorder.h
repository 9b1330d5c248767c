// What a run of the machine in virtual time can be recorded into (a video, picture files, a
// sound file): the host hands every display refresh and every stretch of sound the card
// played to the recorders it was given, and ends them when the program has ended.
#pragma once

#include "platform/machine/host.h"

#include <cstddef>
#include <cstdint>
#include <string>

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
    // The program has ended well after `refreshes` refreshes: completes the recording and puts
    // it under its name. Empty when it is complete; else why not (one line naming the file), and
    // nothing of it is left. A signal that comes meanwhile (signalExitCode) gives it up.
    virtual std::string finish(uint64_t /*refreshes*/) { return {}; }
    // The run failed or was interrupted: gives the recording up and removes what it wrote under
    // temporary names. Returns what of it is kept complete, else empty.
    virtual std::string abandon() { return {}; }
};

}  // namespace platform
