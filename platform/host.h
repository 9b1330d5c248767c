// What a host backend gives the virtual PC: the passing of time, input, and the places where
// the picture, the text screen (and later the sound) are shown or written.
#pragma once

#include "platform/text_screen.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace platform {

class Machine;

// Thrown when the host cannot go on (no display, a headless run waiting for a key that no
// script will ever give). The program is ended with the exit code given.
struct HostStop : std::runtime_error {
    HostStop(const std::string& what, int code) : std::runtime_error(what), exitCode(code) {}
    int exitCode;
};

class Host : public TextScreenListener {
public:
    ~Host() override = default;

    virtual void attach(Machine& machine) = 0;
    // True when time is the host's real clock; false for virtual time that only the
    // program's waits advance.
    virtual bool realTime() const = 0;
    // Real time only: nanoseconds since the machine started.
    virtual int64_t clock() { return 0; }
    // Real time only: lets the host thread rest.
    virtual void sleepFor(int64_t /*nanos*/) {}
    // Feeds key events into the BIOS buffer and notes quit requests.
    virtual void pollEvents() {}
    // The program waits for a key and none is buffered: real time rests a little; virtual
    // time moves to the next scripted key, or stops the run when there is none.
    virtual void idleForKey() = 0;
    // A display refresh has begun (70 times a second).
    virtual void refresh(int64_t when) = 0;
    virtual void videoModeSet(uint8_t mode) = 0;
    // The program has ended (after its exit procedures); give back host resources.
    virtual void programEnded(int /*exitCode*/) {}
};

}  // namespace platform
