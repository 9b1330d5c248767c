#include "platform/machine/machine.h"

#include <algorithm>
#include <csignal>
#include <ctime>
#include <vector>

namespace platform {

namespace {

Machine* current = nullptr;
std::atomic<int> signalQuit{-1};
std::atomic<uint64_t> machineCount{0};

constexpr int64_t kPortAccessNanos = 1000;   // one ISA bus access
constexpr int64_t kRealTimeRestNanos = 1'000'000;
// How much earlier than a status change the host thread wakes: more than its sleeps
// overshoot, so that the polls after waking still find a 64-microsecond retrace.
constexpr int64_t kRealTimeWakeMarginNanos = 500'000;

}  // namespace

Machine::Machine(Host& h, MachineConfig c)
    : serial(++machineCount),
      host(h),
      config(std::move(c)),
      heap(memory, uint32_t(layout::kHeapSegment) * 16, layout::kConventionalEnd),
      cpu(memory),
      pit(timeline, [this] { pic.raise(0); }),
      dma(memory),
      vga(timeline, [this](int64_t when) { host.refresh(when); }),
      bios(*this),
      dos(*this),
      xms(*this),
      ems(*this) {
    memory.setExtendedSize(config.extendedKilobytes);
    if (config.virtual86) cpu.cr0 |= 1;
    // Every vector starts at a return-only entry of the BIOS.
    FarPtr iret = cpu.defineEntry(layout::kBiosCodeSegment, [](Regs&) {});
    for (int v = 0; v < 256; ++v) cpu.setVector(uint8_t(v), iret);
    bios.install();
    if (host.realTime()) {
        // The time of day starts at the host's local time; virtual time starts at midnight.
        std::time_t t = std::time(nullptr);
        std::tm local{};
        localtime_r(&t, &local);
        uint64_t seconds = uint64_t(local.tm_hour) * 3600 + uint64_t(local.tm_min) * 60 + uint64_t(local.tm_sec);
        bios.setTimeOfDay(uint32_t(seconds * Pit8253::kInputHz / 65536));
    }
    dos.install();
    xms.install();
    ems.install();
    const SoundCardModel* card = soundCardModel(config.soundCard);
    std::vector<std::pair<std::string, std::string>> env(config.environment.begin(), config.environment.end());
    // The card's installation leaves its settings in the environment unless the user has some.
    bool hasBlaster = std::any_of(env.begin(), env.end(), [](const auto& e) { return e.first == "BLASTER"; });
    if (card && card->blaster && !hasBlaster) env.emplace_back("BLASTER", card->blaster);
    dos.setEnvironment(env);

    bus.install(pic, {{0x20, 2}, {0xA0, 2}});
    bus.install(pit, {{0x40, 1}, {0x43, 1}});
    bus.install(vga, {{0x3C4, 2}, {0x3C8, 2}, {0x3CE, 2}, {0x3D4, 2}, {0x3DA, 1, true}});
    bus.install(dma, {{0x00, 16}, {0xC0, 32}, {0x81, 3}, {0x87, 1}, {0x89, 3}, {0x8F, 1}});
    if (card) {
        soundBlaster = std::make_unique<SoundBlaster>(*card, timeline, dma, pic, config.verbose);
        soundBlaster->install(bus);
        timeline.add(*soundBlaster);
    }
    bus.setPollHook([this](uint16_t port, uint8_t value, const PortDevice* device) { statusPolled(port, value, device); });
    timeline.add(pit);
    timeline.add(vga);
    cpu.setOnEnable([this] { serviceInterrupts(); });
    host.attach(*this);
    text.setListener(&host);
    if (soundBlaster) {
        SoundBlaster::Delivery d;
        d.tryHold = [this] { return cpu.acquireGate(false); };
        d.serveHeld = [this] {
            while (auto vector = pic.acknowledge()) cpu.runHardwareInterrupt(*vector);
        };
        d.release = [this] { cpu.releaseGate(); };
        soundBlaster->connect(host, std::move(d));
    }
    if (!soundBlaster || !soundBlaster->pulled()) keepToOneThread();
}

// Without an audio thread the program's thread is the machine's only one (the hosts' other
// threads, the capture writers', never reach a device): the devices' mutexes are left open.
void Machine::keepToOneThread() {
    cpu.keepToOneThread();
    pic.keepToOneThread();
    bus.keepToOneThread();
    dma.keepToOneThread();
    keyboard.keepToOneThread();
    if (soundBlaster) soundBlaster->keepToOneThread();
}

Machine::~Machine() {
    if (soundBlaster) host.detachSound();
    text.setListener(nullptr);
    if (current == this) {
        current = nullptr;
        ProgramUnits::makeCurrent(nullptr);
    }
}

void Machine::serviceInterrupts(bool blocking) {
    if (blocking && (!cpu.interruptsEnabled() || cpu.inHandler())) return;
    for (;;) {
        if (!pic.pendingRequest()) return;
        if (!cpu.acquireGate(blocking)) return;
        auto vector = pic.acknowledge();
        if (vector) cpu.runHardwareInterrupt(*vector);
        cpu.releaseGate();
        if (!vector) return;
    }
}

void Machine::advanceTo(int64_t t) {
    for (;;) {
        int64_t when = 0;
        EventSource* s = timeline.due(t, when);
        if (!s) break;
        timeline.setNow(when);
        s->fire(when);
        serviceInterrupts();
    }
    timeline.setNow(t);
    serviceInterrupts();
}

void Machine::sync() {
    if (host.realTime()) advanceTo(host.clock());
    else serviceInterrupts();
    if (cpu.inHandler() || !cpu.interruptsEnabled()) return;
    host.pollEvents();
    int q = quitRequest_.exchange(-1);
    if (q < 0) q = signalQuit.exchange(-1);
    if (q >= 0 && !dos.ending()) dos.halt(q);
}

void Machine::wait(int64_t nanos) {
    int64_t target = now() + nanos;
    if (!host.realTime()) {
        advanceTo(target);
        sync();
        return;
    }
    for (;;) {
        sync();
        int64_t left = target - now();
        if (left <= 0) return;
        host.sleepFor(std::min(left, kRealTimeRestNanos));
    }
}

void Machine::waitForRefresh() { wait(vga.nextRetraceStart(now()) - now()); }

void Machine::waitForKey() {
    for (;;) {
        sync();
        if (!keyboard.empty()) return;
        host.idleForKey();
    }
}

void Machine::statusPolled(uint16_t port, uint8_t value, const PortDevice* device) {
    if (cpu.inHandler()) return;
    const bool repeated = port == lastPolledPort_ && value == lastPolledValue_;
    lastPolledPort_ = port;
    lastPolledValue_ = value;
    if (!host.realTime()) {
        int64_t target = now() + kPortAccessNanos;
        int64_t change = (repeated && device) ? device->nextStatusChange(port) : -1;
        if (change > target) {
            int64_t when = 0;
            if (timeline.due(change, when)) change = std::min(change, when);
            target = std::max(target, change);
        }
        advanceTo(target);
        sync();
        return;
    }
    sync();
    if (!repeated || device == nullptr) return;
    // The program polls for a change the device knows the time of: the host thread rests
    // until a wake-up margin before it, in the slices of wait(), and the polls after that
    // see the change as soon as it comes (a retrace lasts only 64 microseconds).
    const int64_t rest = device->nextStatusChange(port) - kRealTimeWakeMarginNanos - now();
    if (rest > 0) host.sleepFor(std::min(rest, kRealTimeRestNanos));
}

Machine& pc() { return *current; }
bool hasMachine() { return current != nullptr; }

size_t ProgramUnits::nextIndex() {
    static std::atomic<size_t> next{0};
    return next.fetch_add(1, std::memory_order_relaxed);
}

namespace {
// Made before any other initializer can ask for a unit where the standard library's vector is
// constexpr (not in every one the web build uses).
#if defined(__cpp_lib_constexpr_vector)
constinit
#endif
    ProgramUnits outsideAnyMachine;
}  // namespace

constinit ProgramUnits* ProgramUnits::current_ = &outsideAnyMachine;

void ProgramUnits::makeCurrent(ProgramUnits* units) { current_ = units != nullptr ? units : &outsideAnyMachine; }

MachineScope::MachineScope(Machine& m) : previous_(current) {
    current = &m;
    ProgramUnits::makeCurrent(&m.units);
}

MachineScope::~MachineScope() {
    current = previous_;
    ProgramUnits::makeCurrent(previous_ != nullptr ? &previous_->units : nullptr);
}

void requestQuitFromSignal(int exitCode) { signalQuit.store(exitCode); }

}  // namespace platform
