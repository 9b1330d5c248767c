// The virtual PC: one object owning memory, processor, port bus, clock and devices, with
// the BIOS and DOS services installed in the interrupt vector table.
//
// The program's code reaches it through platform::pc(). A test builds a fresh Machine (a
// MachineScope installs it), so no test depends on another's state.
#pragma once

#include "platform/machine/cpu.h"
#include "platform/machine/dma8237.h"
#include "platform/machine/host.h"
#include "platform/machine/memory.h"
#include "platform/machine/pic8259.h"
#include "platform/machine/pit8253.h"
#include "platform/machine/port_bus.h"
#include "platform/machine/program_units.h"
#include "platform/machine/sound_blaster.h"
#include "platform/machine/timeline.h"
#include "platform/machine/vga.h"
#include "platform/services/bios.h"
#include "platform/services/dos.h"
#include "platform/services/ems_services.h"
#include "platform/services/heap.h"
#include "platform/services/keyboard_buffer.h"
#include "platform/services/text_screen.h"
#include "platform/services/xms_services.h"

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace platform {

struct MachineConfig {
    std::filesystem::path dataDirectory;                 // where DOS finds the program's files
    MemoryFiles memoryFiles;                             // files DOS serves from memory first
    std::map<std::string, std::string> environment;      // the environment block
    uint32_t extendedKilobytes = 0;                      // extended memory behind the XMS driver
    uint32_t expandedKilobytes = 0;                      // expanded memory behind the EMS driver
    bool virtual86 = false;                              // run as under a protected-mode monitor
    std::string soundCard = "none";                      // none, sb2, sbpro, sb16
    bool verbose = false;                                // report activity on standard error
};

class Machine {
public:
    Machine(Host& host, MachineConfig config);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // Time. sync() brings the clock up to date (real time), fires due events, serves pending
    // interrupts and lets the host poll its input. It is called wherever the program waits
    // or touches the outside world.
    int64_t now() const { return timeline.now(); }
    void sync();
    void advanceTo(int64_t t);                // virtual time
    void wait(int64_t nanos);                 // a busy wait of the program
    void waitForRefresh();                    // until the next display refresh begins
    void waitForKey();                        // until the keyboard buffer holds a key
    // A polled status port was read. Virtual time passes by one bus access; when the same
    // value is read again and the device knows when it will change, time moves on to that
    // change or to the next event, whichever comes first (nothing else can happen before).
    // In real time the host thread rests instead until shortly before such a change.
    void statusPolled(uint16_t port = 0, uint8_t value = 0, const PortDevice* device = nullptr);

    // Serves requested hardware interrupts that may be delivered now. The main line calls
    // it from sync(); another thread calls it with blocking false. (The sound card's audio
    // thread serves its own interrupt through the gate it holds while playing.)
    void serviceInterrupts(bool blocking = true);

    // Ends the program from outside it (window closed, signal): the next sync() ends the
    // program through its exit procedures with this code.
    void requestQuit(int exitCode) { quitRequest_.store(exitCode); }

    const uint64_t serial;  // tells one machine (one program run) from the next
    Host& host;
    MachineConfig config;
    Memory memory;
    Heap heap;
    Cpu cpu;
    PortBus bus;
    Timeline timeline;
    Pic8259Pair pic;
    Pit8253 pit;
    Dma8237Pair dma;
    Vga vga;
    KeyboardBuffer keyboard;
    TextScreen text;
    Bios bios;
    Dos dos;
    XmsServices xms;
    EmsServices ems;
    std::unique_ptr<SoundBlaster> soundBlaster;  // the card MachineConfig::soundCard names; null for none
    // The program's own units; declared last, so they go before the devices they may name.
    ProgramUnits units;

private:
    void keepToOneThread();

    std::atomic<int> quitRequest_{-1};
    int lastPolledPort_ = -1;
    uint8_t lastPolledValue_ = 0;
};

// The machine the program runs on.
Machine& pc();
bool hasMachine();

class MachineScope {
public:
    explicit MachineScope(Machine& m);
    ~MachineScope();

private:
    Machine* previous_;
};

// Asks every live machine to end (from a signal handler: only an atomic store).
void requestQuitFromSignal(int exitCode);

}  // namespace platform
