#include "platform/machine/program_run.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace platform {

namespace {

extern "C" void onSignal(int sig) { requestQuitFromSignal(128 + sig); }

struct SignalRoute {
    SignalRoute() {
        struct sigaction sa {};
        sa.sa_handler = onSignal;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGINT, &sa, &oldInt);
        sigaction(SIGTERM, &sa, &oldTerm);
    }
    ~SignalRoute() {
        sigaction(SIGINT, &oldInt, nullptr);
        sigaction(SIGTERM, &oldTerm, nullptr);
    }
    struct sigaction oldInt {}, oldTerm {};
};

}  // namespace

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
    std::string stopMessage;
    try {
        try {
            program();
            machine.dos.halt(0);
        } catch (const HostStop& stop) {
            stopMessage = stop.what();
            machine.dos.halt(stop.exitCode);
        }
    } catch (const ProgramEnd& end) {
        code = end.exitCode;
    } catch (const HostStop& stop) {
        // The host failed again while the exit procedures ran.
        if (stopMessage.empty()) stopMessage = stop.what();
        code = stop.exitCode;
    }
    host.programEnded(code);
    if (int failure = host.recordingFailure(); failure != 0 && code == 0) code = failure;
    if (machine.config.verbose && machine.soundBlaster) {
        auto s = machine.soundBlaster->statistics();
        std::fprintf(stderr, "%s: sound card played %llu blocks, %llu of them came late\n", programName.c_str(),
                     (unsigned long long)s.blocks, (unsigned long long)s.lateBlocks);
    }
    if (!stopMessage.empty()) std::fprintf(stderr, "%s: %s\n", programName.c_str(), stopMessage.c_str());
    return code;
}

}  // namespace platform
