#include "platform/machine/program_run.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace platform {

namespace {

constexpr int kRoutedSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<int> firstSignal{0};

// Only an atomic store or two: safe in a signal handler.
extern "C" void onSignal(int sig) {
    int none = 0;
    firstSignal.compare_exchange_strong(none, 128 + sig);
    requestQuitFromSignal(128 + sig);
}

struct RouteState {
    int depth = 0;  // routes alive, on the main thread
    struct sigaction previous[std::size(kRoutedSignals)] {};
};
RouteState route;

std::string joined(const std::string& first, const std::string& second) {
    if (first.empty()) return second;
    if (second.empty()) return first;
    return first + "; " + second;
}

}  // namespace

// Without SA_RESTART: a write or read that a signal interrupts returns at once (EINTR), so a
// program blocked on a full pipe or a silent input still sees its quit request.
SignalRoute::SignalRoute() {
    if (route.depth++ > 0) return;
    firstSignal.store(0);
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    for (size_t i = 0; i < std::size(kRoutedSignals); ++i) sigaction(kRoutedSignals[i], &sa, &route.previous[i]);
}

SignalRoute::~SignalRoute() {
    if (--route.depth > 0) return;
    for (size_t i = 0; i < std::size(kRoutedSignals); ++i) sigaction(kRoutedSignals[i], &route.previous[i], nullptr);
}

int signalExitCode() { return firstSignal.load(); }

std::string signalName(int exitCode) {
    switch (exitCode - 128) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGQUIT: return "SIGQUIT";
    default: return "signal " + std::to_string(exitCode - 128);
    }
}

std::map<std::string, std::string> hostEnvironment() {
    std::map<std::string, std::string> env;
    for (const char* name : {"BLASTER", "windir"}) {
        if (const char* v = std::getenv(name)) env[name] = v;
    }
    return env;
}

int runProgram(Host& host, MachineConfig config, const std::string& programName,
               const std::function<void()>& program) {
    SignalRoute signals;
    Machine machine(host, std::move(config));
    MachineScope scope(machine);
    int code = 0;
    std::string message;
    try {
        try {
            program();
            machine.dos.halt(0);
        } catch (const HostStop& stop) {
            message = stop.what();
            machine.dos.halt(stop.exitCode);
        }
    } catch (const ProgramEnd& end) {
        code = end.exitCode;
    } catch (const HostStop& stop) {
        // The host failed again while the exit procedures ran.
        if (message.empty()) message = stop.what();
        code = stop.exitCode;
    }
    const OutputsEnd outputs = host.programEnded(code);
    if (const int signal = signalExitCode(); signal != 0) {
        // A signal outranks what it interrupted (a write it cut short, say).
        code = signal;
        message = "ended by " + signalName(signal);
    } else if (code == 0 && !outputs.failure.empty()) {
        code = 1;
        message = outputs.failure;
    }
    message = joined(message, outputs.kept);
    if (machine.config.verbose && machine.soundBlaster) {
        auto s = machine.soundBlaster->statistics();
        std::fprintf(stderr, "%s: sound card played %llu blocks, %llu of them came late\n", programName.c_str(),
                     (unsigned long long)s.blocks, (unsigned long long)s.lateBlocks);
    }
    if (!message.empty()) std::fprintf(stderr, "%s: %s\n", programName.c_str(), message.c_str());
    return code;
}

}  // namespace platform
