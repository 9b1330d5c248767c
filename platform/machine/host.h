// What a host backend gives the virtual PC: the passing of time, input, and the places where
// the picture, the text screen and the sound card's output are shown, played or written.
#pragma once

#include "platform/services/text_screen.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace platform {

class Machine;

// The sound card's output: 16-bit signed samples, left then right when stereo.
struct SoundFormat {
    uint32_t rate = 44100;  // frames per second
    uint8_t channels = 2;   // 1 or 2
    friend bool operator==(SoundFormat, SoundFormat) = default;
};

// The sound card as a real-time audio device pulls it, from the device's own thread.
class SoundSource {
public:
    virtual ~SoundSource() = default;
    // Plays up to `frames` frames into `out` and gives their format; stops early at the end
    // of a block, whose interrupt it raises and delivers before returning. Returns the frames
    // written (silence while the card plays nothing), at least 1 when `frames` > 0.
    virtual size_t pullSound(int16_t* out, size_t frames, SoundFormat& format) = 0;
};

// Thrown when the host cannot go on (no display, a headless run waiting for a key that no
// script will ever give). The program is ended with the exit code given.
struct HostStop : std::runtime_error {
    HostStop(const std::string& what, int code) : std::runtime_error(what), exitCode(code) {}
    int exitCode;
};

// How the host's outputs (recordings, standard output) came out when the program ended.
struct OutputsEnd {
    std::string failure;  // why an output could not be completed (the run then fails); one line
    std::string kept;     // of outputs given up, what is kept complete (as frames written so far)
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
    // The program's standard input: true when it is the keyboard (a terminal, or a key script);
    // false when it comes from a pipe or a file, which readInput reads.
    virtual bool inputIsKeyboard() const { return true; }
    // Up to `count` bytes of a standard input that is not the keyboard, waiting at most
    // `waitNanos`: the bytes read, 0 at its end, -1 when none came in time.
    virtual long readInput(void* /*destination*/, size_t /*count*/, int64_t /*waitNanos*/) { return 0; }
    // The program waits for a key and none is buffered: real time rests a little; virtual
    // time moves to the next scripted key, or stops the run when there is none.
    virtual void idleForKey() = 0;
    // A display refresh has begun (70 times a second).
    virtual void refresh(int64_t when) = 0;
    virtual void videoModeSet(uint8_t mode) = 0;
    // A sound card is on the machine. A host with a real-time audio device keeps `source`,
    // pulls it from the device's thread and returns true. Otherwise the card plays in step
    // with the machine's clock and hands every played stretch to soundPlayed.
    virtual bool attachSound(SoundSource& /*source*/) { return false; }
    // Stop pulling the sound source (before the machine goes away); returns when no pull runs.
    virtual void detachSound() {}
    // Frames the clocked card has played, in time order.
    virtual void soundPlayed(const int16_t* /*samples*/, size_t /*frames*/, SoundFormat /*format*/) {}
    // The program has ended with `exitCode`, after its exit procedures. The host completes its
    // outputs when that is 0 and no signal has come (signalExitCode), and gives them up
    // otherwise, so that nothing is left half-written; then it gives back its resources.
    virtual OutputsEnd programEnded(int /*exitCode*/) { return {}; }
};

}  // namespace platform
